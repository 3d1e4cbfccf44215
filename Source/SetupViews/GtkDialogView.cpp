// GTK 3 windows for the driver's set-up dialogs. A window is built from its dialog's control table
// (each widget named after its control identifier), mirrors the dialog's control states, turns user
// actions into the dialog's commands and runs modally in a nested main loop. The library holds no
// pointer into the driver once a window is closed.
#include "Dialogs/DSDialogView.h"
#include "NimbuswaySetup.h"

#include <gtk/gtk.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Gives the entry points C linkage, so their names are not mangled, and default visibility, so
// they stay exported even where other symbols are hidden.
#define NIMBUSWAY_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Corvo::DriverSupport;

// The handle a hook receives for one shown window. A dialog window's handle lives inside its
// GtkDialogView, while message boxes and choosers use a local handle that lives only while
// gtk_dialog_run runs, so a hook may use the pointer only during its own call.
struct NimbuswaySetupWindow
{
    // Passed to the hook as the window's name: the dialog spec's name, or "MessageBox",
    // "FileChooser" or "FolderChooser".
    std::string m_name;
    // The top-level GTK window; Run sets it back to null once it has destroyed the window.
    GtkWidget* m_window = nullptr;
    // The widgets of a dialog's controls by name; empty for message boxes and choosers.
    std::map<std::string, GtkWidget*> m_widgets;
    // Set by the dialog's window, to open a list as the user does.
    std::function<void(std::int32_t)> m_openList;
    // The pending call of the hook, removed if the window goes first.
    guint m_hookSource = 0;
    // Message boxes: their text. Choosers: the path a hook chose.
    std::string m_text;
    // Set when NimbuswaySetupFill gives a chooser a "path"; if the chooser is then accepted,
    // Choose returns m_text instead of the chooser's own selection.
    bool m_hasChosenPath = false;
};

namespace {
// Pixels per dialog unit, horizontally and vertically, at the font the windows use.
constexpr double UNIT_X = 1.75;
// Fractions are cut off when converting: a dialog of 100 by 50 units becomes 175 by 92 pixels,
// since 50 * 1.85 = 92.5.
constexpr double UNIT_Y = 1.85;
// A list's rectangle includes its open list; the closed box is an edit's height.
constexpr int CLOSED_LIST_HEIGHT = 14;
// Win32's notification of a typed change in the edit of a list.
constexpr std::int32_t CBN_EDITCHANGE = 5;

// A single hook and its opaque context, shared by every window shown after NimbuswaySetupSetHook
// stores them.
struct HookState
{
    NimbuswaySetupHook m_hook = nullptr;
    void* m_context = nullptr;
};

// A function-local static, so the state is created on first use.
HookState& Hook()
{
    static HookState state;
    return state;
}

// Records whether GTK has been started and on which thread, so that later calls can be refused if
// they come from another thread.
struct Toolkit
{
    bool m_started = false;
    std::thread::id m_thread;
};

Toolkit& TheToolkit()
{
    static Toolkit toolkit;
    return toolkit;
}

// Writes at most in_size - 1 bytes and always ends with a terminator; with a null buffer or a size
// of zero or less nothing is written. A reason of "no display" with in_size 4 becomes "no ".
void CopyReason(const std::string& in_reason, char* out_reason, int in_size)
{
    if ((nullptr != out_reason) && (in_size > 0))
    {
        // strncpy leaves no terminator when the source is as long as the limit or longer, so the
        // last byte is set on the next line.
        std::strncpy(out_reason, in_reason.c_str(), static_cast<std::size_t>(in_size) - 1);
        out_reason[in_size - 1] = '\0';
    }
}

// GTK may be used only on the thread that started it.
bool StartToolkit(std::string& out_reason)
{
    Toolkit& toolkit = TheToolkit();
    // Later calls start nothing; they only check the thread.
    if (toolkit.m_started)
    {
        if (std::this_thread::get_id() != toolkit.m_thread)
        {
            out_reason = "windows are shown only on the thread that showed the first one";
            return false;
        }
        return true;
    }
    // The host application's locale stays as it is.
    gtk_disable_setlocale();
    // gtk_init_check returns false instead of ending the process when no display opens; with no
    // arguments it parses no command line options. Because m_started is still false, a later call
    // tries again.
    if (!gtk_init_check(nullptr, nullptr))
    {
        out_reason = "no display is available (DISPLAY or WAYLAND_DISPLAY names none that can be opened)";
        return false;
    }
    // Smaller font and vertical padding let the widgets fit the sizes worked out from dialog
    // units. The provider is installed for the whole screen, but its rules select only the
    // "nimbusway-dialog" class that Build adds, so message boxes and choosers keep GTK's usual
    // look.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    ".nimbusway-dialog { font-size: 9pt; }"
                                    ".nimbusway-dialog entry, .nimbusway-dialog button, "
                                    ".nimbusway-dialog combobox button { min-height: 0; padding-top: 2px; "
                                    "padding-bottom: 2px; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider, so dropping this one leaves the styles
    // installed.
    g_object_unref(css);
    // The thread is recorded only after a successful start; that thread then owns every window
    // this library shows.
    toolkit.m_started = true;
    toolkit.m_thread = std::this_thread::get_id();
    return true;
}

// "&Host:" as GTK writes a mnemonic ("_Host:").
std::string Mnemonic(const std::string& in_text)
{
    // Converts Win32 mnemonic markup to GTK's: a single '&' becomes '_', "&&" becomes a literal
    // '&', and each '_' is doubled so that GTK shows it as written. For example "&Host_Name:"
    // becomes "_Host__Name:", "A&&B" becomes "A&B", and a lone '&' at the end becomes '_'.
    std::string text;
    for (std::size_t i = 0; i < in_text.size(); ++i)
    {
        if ('&' == in_text[i])
        {
            if ((i + 1 < in_text.size()) && ('&' == in_text[i + 1]))
            {
                text += '&';
                ++i;
            }
            else
            {
                text += '_';
            }
        }
        else if ('_' == in_text[i])
        {
            text += "__";
        }
        else
        {
            text += in_text[i];
        }
    }
    return text;
}

// Runs every pending event without blocking, so that destroyed windows are gone and redraws are
// done before the caller goes on.
void Iterate()
{
    // Events queued by the handlers that run here are handled in the same call, until the queue is
    // empty.
    while (gtk_events_pending())
    {
        gtk_main_iteration_do(FALSE);
    }
}

// Calls the hook once the window has been drawn.
void ScheduleHook(NimbuswaySetupWindow* io_window)
{
    // Without a hook no source is added and m_hookSource stays 0, so CancelHook has nothing to
    // remove.
    if (nullptr == Hook().m_hook)
    {
        return;
    }
    // G_PRIORITY_LOW runs after GTK's redraw priority, so by the time the callback runs the newly
    // shown window has been laid out and drawn.
    io_window->m_hookSource = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer in_data) -> gboolean {
            auto* window = static_cast<NimbuswaySetupWindow*>(in_data);
            // Cleared before the hook runs because returning G_SOURCE_REMOVE ends the source; a
            // later CancelHook must not remove an id that is already gone.
            window->m_hookSource = 0;
            // Flushes events still pending before handing the window to the hook.
            Iterate();
            // Checked again because the hook may have been cleared between scheduling and this
            // call.
            if (nullptr != Hook().m_hook)
            {
                // The hook drives the window through the exported functions during this call,
                // using the handle as the window pointer.
                Hook().m_hook(Hook().m_context, window->m_name.c_str(), window);
            }
            return G_SOURCE_REMOVE;
        },
        io_window, nullptr);
}

// Removes the pending call if the window closes before it fired, so the callback never gets a
// handle whose window is destroyed or whose local variable has gone.
void CancelHook(NimbuswaySetupWindow& io_window)
{
    if (0 != io_window.m_hookSource)
    {
        g_source_remove(io_window.m_hookSource);
        io_window.m_hookSource = 0;
    }
}

// One view per shown dialog. RunChild makes a child's view on its own stack, so views nest like
// calls and each owns its window, radio group and main loop.
class GtkDialogView : public IDSDialogView
{
public:
    // in_parent is null for a top-level dialog; a child view gets its parent's window, to stay
    // above it and be centred on it.
    GtkDialogView(IDSDialog& io_dialog, GtkWindow* in_parent) : m_dialog(io_dialog), m_parent(in_parent) {}

    // After a complete Run the window pointer is already null, so this normally releases only the
    // hidden radio member.
    ~GtkDialogView()
    {
        CancelHook(m_handle);
        if (nullptr != m_handle.m_window)
        {
            gtk_widget_destroy(m_handle.m_window);
        }
        if (nullptr != m_radioGroup)
        {
            // The hidden radio was sunk in Add and never put in a container, so this reference is
            // its only owner.
            g_object_unref(m_radioGroup);
        }
    }

    GtkDialogView(const GtkDialogView&) = delete;
    GtkDialogView& operator=(const GtkDialogView&) = delete;

    // Order matters: the widgets are built, the dialog sets its initial states with m_syncing
    // raised so that any signals the set-up causes never come back as commands, and the states are
    // copied onto the widgets. If OnInitialize already ends the dialog, the window is never shown
    // and the result is returned at once.
    std::int32_t Run()
    {
        Build();
        ++m_syncing;
        m_dialog.OnInitialize(*this);
        --m_syncing;
        // A first pass before showing, so the window appears with the right texts and states.
        Refresh();
        if (!m_dialog.IsEnded())
        {
            gtk_widget_show_all(m_handle.m_window);
            // Again after gtk_widget_show_all, which shows every widget, including those whose
            // state says hidden; the window is now realized, so the default button can also take
            // the default.
            Refresh();
            ScheduleHook(&m_handle);
            // A main loop of its own for each dialog; AfterCommand quits it when the dialog ends,
            // and a child's loop runs nested inside a handler of its parent.
            m_loop = g_main_loop_new(nullptr, FALSE);
            g_main_loop_run(m_loop);
            g_main_loop_unref(m_loop);
            m_loop = nullptr;
        }
        // Covers a dialog that ended before the scheduled hook fired.
        CancelHook(m_handle);
        gtk_widget_destroy(m_handle.m_window);
        m_handle.m_window = nullptr;
        // Lets the destruction finish before returning to the caller or to the parent's loop.
        Iterate();
        return m_dialog.GetResult();
    }

    // The text goes through "%s", so percent signs in it are shown as written rather than read as
    // a format.
    void ShowMessage(const std::string& in_title, const std::string& in_text) override
    {
        GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(m_handle.m_window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                                GTK_BUTTONS_OK, "%s", in_text.c_str());
        gtk_window_set_title(GTK_WINDOW(box), in_title.c_str());
        // Its widget map stays empty; that is how NimbuswaySetupPress and NimbuswaySetupGetText
        // tell message boxes and choosers from dialog windows. m_text is what a hook reads as
        // "text".
        NimbuswaySetupWindow handle;
        handle.m_name = "MessageBox";
        handle.m_window = box;
        handle.m_text = in_text;
        ScheduleHook(&handle);
        // Blocks in GTK's own loop until a response arrives from the user or from
        // NimbuswaySetupPress called by the hook.
        gtk_dialog_run(GTK_DIALOG(box));
        CancelHook(handle);
        gtk_widget_destroy(box);
        Iterate();
    }

    // Returns true, and sets io_path, only when the user accepts and a path comes back.
    bool ChooseFile(const DSFileRequest& in_request, std::string& io_path) override
    {
        return Choose(in_request.m_save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "FileChooser",
                      in_request.m_title, &in_request, io_path);
    }

    // Folder choosers have no filter; out_path is also used as the starting folder when it is not
    // empty.
    bool ChooseFolder(const std::string& in_title, std::string& out_path) override
    {
        return Choose(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "FolderChooser", in_title, nullptr, out_path);
    }

    // Run is reached from the dialog's handlers, which run with this view's m_syncing raised, so
    // for the whole child run any change to this window's widgets is ignored.
    std::int32_t RunChild(IDSDialog& io_child) override
    {
        GtkDialogView child(io_child, GTK_WINDOW(m_handle.m_window));
        return child.Run();
    }

    // Realizing first gives the window a GdkWindow even before it is shown, for example while
    // OnInitialize runs.
    void SetWaitCursor(bool in_wait) override
    {
        gtk_widget_realize(m_handle.m_window);
        GdkWindow* window = gtk_widget_get_window(m_handle.m_window);
        if (nullptr == window)
        {
            return;
        }
        // A null cursor makes the window use its parent's cursor again.
        GdkCursor* cursor = in_wait ? gdk_cursor_new_from_name(gdk_window_get_display(window), "wait") : nullptr;
        gdk_window_set_cursor(window, cursor);
        if (nullptr != cursor)
        {
            g_object_unref(cursor);
        }
        // Flushed so that the cursor changes at once, before work that keeps the loop from
        // running.
        gdk_display_flush(gdk_window_get_display(window));
    }

    // The user opened a list.
    void OpenList(std::int32_t in_id) { Command(in_id, DS_CBN_DROPDOWN); }

private:
    // Links a control's spec, taken from the dialog's control table, to the widget made for it.
    struct Control
    {
        const DSControlSpec* m_spec = nullptr;
        GtkWidget* m_widget = nullptr;
        // Multi-line edits: the text view inside the scrolled window.
        GtkWidget* m_textView = nullptr;
        // The items last put into a list, so Refresh rebuilds the list only when the dialog's
        // items differ.
        std::vector<std::string> m_shownItems;
    };

    bool Choose(GtkFileChooserAction in_action, const char* in_name, const std::string& in_title,
                const DSFileRequest* in_request, std::string& io_path)
    {
        GtkWidget* chooser = gtk_file_chooser_dialog_new(
            in_title.c_str(), GTK_WINDOW(m_handle.m_window), in_action, "_Cancel", GTK_RESPONSE_CANCEL,
            (GTK_FILE_CHOOSER_ACTION_SAVE == in_action) ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        // One filter, added only when a pattern is given; the chooser then lists only matching
        // files.
        if ((nullptr != in_request) && !in_request->m_pattern.empty())
        {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, in_request->m_filterName.c_str());
            gtk_file_filter_add_pattern(filter, in_request->m_pattern.c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        }
        if (GTK_FILE_CHOOSER_ACTION_SAVE == in_action)
        {
            // GTK asks the user before an existing file is replaced.
            gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
            // A save chooser takes its folder and name apart: "/tmp/out/log.txt" gives folder
            // "/tmp/out" and name "log.txt".
            if (!io_path.empty())
            {
                gchar* folder = g_path_get_dirname(io_path.c_str());
                gchar* name = g_path_get_basename(io_path.c_str());
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
                g_free(folder);
                g_free(name);
            }
        }
        else if (!io_path.empty())
        {
            // Open and folder choosers select the given path if it exists.
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), io_path.c_str());
        }
        NimbuswaySetupWindow handle;
        handle.m_name = in_name;
        handle.m_window = chooser;
        ScheduleHook(&handle);
        const gint response = gtk_dialog_run(GTK_DIALOG(chooser));
        CancelHook(handle);
        bool chosen = false;
        if (GTK_RESPONSE_ACCEPT == response)
        {
            // A path given by the hook wins over the chooser's selection, so a hook can choose any
            // path without moving through folders.
            if (handle.m_hasChosenPath)
            {
                io_path = handle.m_text;
                chosen = true;
            }
            else if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)))
            {
                // GTK returns a newly allocated string, freed once it has been copied.
                io_path = file;
                g_free(file);
                chosen = true;
            }
        }
        // The chooser is destroyed on every way out, whether accepted or cancelled.
        gtk_widget_destroy(chooser);
        Iterate();
        return chosen;
    }

    // Builds the dialog's window from its spec; controls are placed but nothing is shown yet.
    void Build()
    {
        const DSDialogSpec& spec = m_dialog.GetSpec();
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        m_handle.m_window = window;
        m_handle.m_name = spec.m_name;
        // Captures this view, which owns m_handle, so the lambda can be called for as long as the
        // handle lives; it lets NimbuswaySetupPress open a list the same way the user does.
        m_handle.m_openList = [this](std::int32_t in_id) { OpenList(in_id); };
        // The window takes the spec's name, and the class below picks up the CSS added in
        // StartToolkit.
        gtk_widget_set_name(window, spec.m_name);
        gtk_style_context_add_class(gtk_widget_get_style_context(window), "nimbusway-dialog");
        gtk_window_set_modal(GTK_WINDOW(window), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
        if (nullptr != m_parent)
        {
            gtk_window_set_transient_for(GTK_WINDOW(window), m_parent);
            gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
        }
        else
        {
            gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        }
        // Returning TRUE keeps GTK from destroying the window; OnClose decides whether the dialog
        // ends, and only Run destroys the window.
        g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer in_view) -> gboolean {
                             static_cast<GtkDialogView*>(in_view)->Close();
                             return TRUE;
                         }),
                         this);
        // Escape is handled like the close button; every other key returns FALSE and goes on to
        // the widgets.
        g_signal_connect(window, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* in_event, gpointer in_view) -> gboolean {
                             if (GDK_KEY_Escape != in_event->keyval)
                             {
                                 return FALSE;
                             }
                             static_cast<GtkDialogView*>(in_view)->Close();
                             return TRUE;
                         }),
                         this);
        // GtkFixed places widgets at absolute positions, as dialog units need.
        GtkWidget* fixed = gtk_fixed_new();
        // A width of 200 units, for example, becomes 350 pixels.
        gtk_widget_set_size_request(fixed, static_cast<int>(spec.m_width * UNIT_X),
                                    static_cast<int>(spec.m_height * UNIT_Y));
        gtk_container_add(GTK_CONTAINER(window), fixed);
        // Group boxes first, so that they are drawn below the controls inside them.
        for (const bool groups : {true, false})
        {
            // Two passes over the table: group boxes in the first, everything else in the second,
            // keeping table order within each pass; a later child of a GtkFixed is drawn over an
            // earlier one.
            for (std::size_t i = 0; i < spec.m_count; ++i)
            {
                const DSControlSpec& control = spec.m_controls[i];
                if (groups == (DSControlKind::GROUP_BOX == control.m_kind))
                {
                    Add(GTK_FIXED(fixed), control);
                }
            }
        }
    }

    // Makes the widget for one control kind, names it with the control's decimal id, sizes and
    // places it, and records it in both maps.
    void Add(GtkFixed* io_fixed, const DSControlSpec& in_spec)
    {
        Control control;
        control.m_spec = &in_spec;
        // Mnemonic text for labels, buttons, check boxes and radios; a frame's label takes no
        // mnemonic, so group boxes get the spec's text as it stands.
        const std::string text = Mnemonic(in_spec.m_text);
        // The spec's height, except for lists, which use CLOSED_LIST_HEIGHT.
        int height = in_spec.m_height;
        GtkWidget* widget = nullptr;
        switch (in_spec.m_kind)
        {
            case DSControlKind::LABEL:
                widget = gtk_label_new_with_mnemonic(text.c_str());
                gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
                break;
            case DSControlKind::GROUP_BOX:
                widget = gtk_frame_new(in_spec.m_text);
                break;
            case DSControlKind::BUTTON:
                widget = gtk_button_new_with_mnemonic(text.c_str());
                // A click reaches OnWidgetChanged, which keeps the default DS_BN_CLICKED
                // notification for buttons.
                Connect(widget, "clicked", in_spec.m_id);
                // The default button is activated by Enter in single-line edits; if several are
                // flagged, the last one added is used.
                if (0 != (in_spec.m_style & DS_STYLE_DEFAULT))
                {
                    gtk_widget_set_can_default(widget, TRUE);
                    m_default = widget;
                }
                break;
            case DSControlKind::CHECK_BOX:
                widget = gtk_check_button_new_with_mnemonic(text.c_str());
                Connect(widget, "toggled", in_spec.m_id);
                break;
            case DSControlKind::RADIO:
                // The group is made on the first radio; every radio of the dialog joins this
                // single group, wherever it stands.
                if (nullptr == m_radioGroup)
                {
                    // A hidden member of the group stands for "none checked", which GTK groups lack.
                    m_radioGroup = gtk_radio_button_new(nullptr);
                    // Taking ownership of the floating reference keeps the hidden member alive
                    // although it never enters a container, so it is never shown.
                    g_object_ref_sink(m_radioGroup);
                }
                // Joins the shared group; GTK keeps one member of a group active, starting with
                // the hidden one.
                widget = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(m_radioGroup), text.c_str());
                Connect(widget, "toggled", in_spec.m_id);
                break;
            case DSControlKind::EDIT:
                // A multi-line edit's control widget is the scrolled window with a text view
                // inside it; no signal is connected, so its text moves only from the dialog's
                // state into the buffer.
                if (0 != (in_spec.m_style & DS_STYLE_MULTI_LINE))
                {
                    widget = gtk_scrolled_window_new(nullptr, nullptr);
                    // Never a horizontal scroll bar; long lines wrap instead.
                    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
                    control.m_textView = gtk_text_view_new();
                    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(control.m_textView), GTK_WRAP_WORD_CHAR);
                    gtk_text_view_set_editable(GTK_TEXT_VIEW(control.m_textView),
                                               0 == (in_spec.m_style & DS_STYLE_READ_ONLY));
                    gtk_container_add(GTK_CONTAINER(widget), control.m_textView);
                }
                else
                {
                    widget = gtk_entry_new();
                    // Enter in the edit activates the default button.
                    gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
                    // A password edit shows mask characters instead of its text.
                    gtk_entry_set_visibility(GTK_ENTRY(widget), 0 == (in_spec.m_style & DS_STYLE_PASSWORD));
                    // A length of zero or less sets no limit.
                    if (in_spec.m_maxLength > 0)
                    {
                        gtk_entry_set_max_length(GTK_ENTRY(widget), in_spec.m_maxLength);
                    }
                    if (0 != (in_spec.m_style & DS_STYLE_DIGITS))
                    {
                        // Lets DigitsOnly refuse an insertion before it happens.
                        g_signal_connect(widget, "insert-text", G_CALLBACK(&DigitsOnly), nullptr);
                    }
                    Connect(widget, "changed", in_spec.m_id);
                }
                break;
            case DSControlKind::DROP_DOWN_LIST:
            case DSControlKind::DROP_DOWN_COMBO:
                // A combo gets an edit to type into; a plain list lets the user only pick.
                widget = (DSControlKind::DROP_DOWN_COMBO == in_spec.m_kind) ? gtk_combo_box_text_new_with_entry()
                                                                            : gtk_combo_box_text_new();
                Connect(widget, "changed", in_spec.m_id);
                if (DSControlKind::DROP_DOWN_COMBO == in_spec.m_kind)
                {
                    // The combo's edit also reports changes under the same id, so typing reaches
                    // the dialog; OnWidgetChanged reads the whole combo either way.
                    Connect(gtk_bin_get_child(GTK_BIN(widget)), "changed", in_spec.m_id);
                }
                // Reports a list being opened as DS_CBN_DROPDOWN.
                g_signal_connect(widget, "notify::popup-shown", G_CALLBACK(&PopupShown), this);
                // The spec's height includes the open list, so the closed box gets 14 units, 25
                // pixels.
                height = CLOSED_LIST_HEIGHT;
                break;
        }
        // The name is the decimal id, so control 1001 is "1001"; hooks pass this name to the
        // exported functions.
        const std::string name = std::to_string(in_spec.m_id);
        gtk_widget_set_name(widget, name.c_str());
        // Also set on widgets that Connect never sees, such as labels, group boxes and multi-line
        // edits.
        g_object_set_data(G_OBJECT(widget), "nimbusway-id", GINT_TO_POINTER(in_spec.m_id));
        gtk_widget_set_size_request(widget, static_cast<int>(in_spec.m_width * UNIT_X),
                                    static_cast<int>(height * UNIT_Y));
        gtk_fixed_put(io_fixed, widget, static_cast<int>(in_spec.m_x * UNIT_X), static_cast<int>(in_spec.m_y * UNIT_Y));
        control.m_widget = widget;
        // Keyed by id: if two controls shared an id, the later one would replace the earlier in
        // both maps.
        m_controls[in_spec.m_id] = control;
        m_handle.m_widgets[name] = widget;
    }

    // The id goes on the emitting widget because Changed receives only the widget and the view.
    void Connect(GtkWidget* io_widget, const char* in_signal, std::int32_t in_id)
    {
        g_object_set_data(G_OBJECT(io_widget), "nimbusway-id", GINT_TO_POINTER(in_id));
        g_signal_connect(io_widget, in_signal, G_CALLBACK(&Changed), this);
    }

    // One non-digit anywhere blocks the whole insertion, so pasting "12a" inserts nothing; a
    // negative length means the text ends at its terminator.
    static void DigitsOnly(GtkEditable* io_editable, const gchar* in_text, gint in_length, gint*, gpointer)
    {
        const std::size_t length = (in_length < 0) ? std::strlen(in_text) : static_cast<std::size_t>(in_length);
        for (std::size_t i = 0; i < length; ++i)
        {
            if ((in_text[i] < '0') || (in_text[i] > '9'))
            {
                g_signal_stop_emission_by_name(io_editable, "insert-text");
                return;
            }
        }
    }

    // Only the opening of the list is reported; its closing is ignored.
    static void PopupShown(GtkWidget* in_widget, GParamSpec*, gpointer in_view)
    {
        gboolean shown = FALSE;
        g_object_get(in_widget, "popup-shown", &shown, nullptr);
        if (shown)
        {
            static_cast<GtkDialogView*>(in_view)->OpenList(
                GPOINTER_TO_INT(g_object_get_data(G_OBJECT(in_widget), "nimbusway-id")));
        }
    }

    // Shared by "clicked", "toggled" and "changed", whose handlers all take the widget and the
    // user data.
    static void Changed(GtkWidget* in_widget, gpointer in_view)
    {
        static_cast<GtkDialogView*>(in_view)->OnWidgetChanged(
            GPOINTER_TO_INT(g_object_get_data(G_OBJECT(in_widget), "nimbusway-id")));
    }

    // A user action: the control's state into the dialog, then its command.
    void OnWidgetChanged(std::int32_t in_id)
    {
        // Changes made while the dialog's own code or Refresh runs are dropped, so the dialog sees
        // only user actions; changes from the exported functions happen outside these calls and
        // count as user actions.
        if (m_syncing > 0)
        {
            return;
        }
        // The id came from Add, so the control is present.
        Control& control = m_controls[in_id];
        DSControlState& state = m_dialog.GetControls()[in_id];
        // Buttons, check boxes and radios keep DS_BN_CLICKED.
        std::int32_t notification = DS_BN_CLICKED;
        switch (control.m_spec->m_kind)
        {
            case DSControlKind::EDIT:
                // Only single-line edits are connected, so the widget here is a GtkEntry.
                state.m_text = gtk_entry_get_text(GTK_ENTRY(control.m_widget));
                notification = DS_EN_CHANGE;
                break;
            case DSControlKind::CHECK_BOX:
                state.m_checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control.m_widget));
                break;
            case DSControlKind::RADIO:
                // Switching radios emits "toggled" on both the old and the new member; the one
                // turned off only records false, so the command is sent once, by the one turned
                // on.
                if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control.m_widget)))
                {
                    // The newly checked member of the group reports the change.
                    state.m_checked = false;
                    return;
                }
                state.m_checked = true;
                break;
            case DSControlKind::DROP_DOWN_LIST:
            case DSControlKind::DROP_DOWN_COMBO:
            {
                // -1 when nothing is selected, as when text typed in a combo matches no item.
                const gint active = gtk_combo_box_get_active(GTK_COMBO_BOX(control.m_widget));
                state.m_selected = active;
                if (DSControlKind::DROP_DOWN_COMBO == control.m_spec->m_kind)
                {
                    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(control.m_widget));
                    state.m_text = gtk_entry_get_text(GTK_ENTRY(entry));
                }
                else if ((active >= 0) && (static_cast<std::size_t>(active) < state.m_items.size()))
                {
                    state.m_text = state.m_items[static_cast<std::size_t>(active)];
                }
                // Typing in a combo's edit leaves active at -1 and sends CBN_EDITCHANGE; picking
                // the third item sends DS_CBN_SELCHANGE with m_selected 2.
                notification = (active >= 0) ? DS_CBN_SELCHANGE : CBN_EDITCHANGE;
                break;
            }
            default:
                break;
        }
        Command(in_id, notification);
    }

    // Runs the dialog's command with m_syncing raised, so widget changes its handler causes are
    // not sent back, then shows the new state or ends the loop; a command raised while another
    // runs is dropped.
    void Command(std::int32_t in_id, std::int32_t in_notification)
    {
        if (m_syncing > 0)
        {
            return;
        }
        ++m_syncing;
        m_dialog.OnCommand(in_id, in_notification);
        --m_syncing;
        AfterCommand();
    }

    // Reached from the window's close button and from Escape; OnClose decides whether the dialog
    // ends.
    void Close()
    {
        ++m_syncing;
        m_dialog.OnClose();
        --m_syncing;
        AfterCommand();
    }

    void AfterCommand()
    {
        // Once the dialog has ended, the loop is quit and Run destroys the window; before the loop
        // exists there is nothing to quit.
        if (m_dialog.IsEnded())
        {
            if (nullptr != m_loop)
            {
                g_main_loop_quit(m_loop);
            }
            return;
        }
        Refresh();
    }

    // The dialog's control states onto the widgets, changing only what differs.
    void Refresh()
    {
        // Raised so that the signals these widget changes emit are not sent to the dialog as
        // commands.
        ++m_syncing;
        // The title is read again on each pass.
        gtk_window_set_title(GTK_WINDOW(m_handle.m_window), m_dialog.GetTitle().c_str());
        DSControlStates& states = m_dialog.GetControls();
        bool anyRadioChecked = false;
        // Controls are visited in id order.
        for (auto& [id, control] : m_controls)
        {
            const DSControlState& state = states[id];
            GtkWidget* widget = control.m_widget;
            // Each value is compared before it is set, so only what differs changes.
            if (static_cast<bool>(gtk_widget_get_sensitive(widget)) != state.m_enabled)
            {
                gtk_widget_set_sensitive(widget, state.m_enabled);
            }
            if (static_cast<bool>(gtk_widget_get_visible(widget)) != state.m_visible)
            {
                gtk_widget_set_visible(widget, state.m_visible);
            }
            switch (control.m_spec->m_kind)
            {
                case DSControlKind::LABEL:
                {
                    const std::string text = Mnemonic(state.m_text);
                    // GTK's label text keeps its underscores, so it is compared with the converted
                    // text.
                    if (text != gtk_label_get_label(GTK_LABEL(widget)))
                    {
                        gtk_label_set_text_with_mnemonic(GTK_LABEL(widget), text.c_str());
                    }
                    break;
                }
                case DSControlKind::BUTTON:
                {
                    const std::string text = Mnemonic(state.m_text);
                    const gchar* shown = gtk_button_get_label(GTK_BUTTON(widget));
                    // A button made without a label returns null here.
                    if ((nullptr == shown) || (text != shown))
                    {
                        gtk_button_set_label(GTK_BUTTON(widget), text.c_str());
                    }
                    break;
                }
                case DSControlKind::GROUP_BOX:
                    // A frame's label is set on each pass without comparing.
                    gtk_frame_set_label(GTK_FRAME(widget), state.m_text.c_str());
                    break;
                case DSControlKind::CHECK_BOX:
                    if (static_cast<bool>(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))) != state.m_checked)
                    {
                        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), state.m_checked);
                    }
                    break;
                case DSControlKind::RADIO:
                    // Only checked radios are pushed; making one active turns off the others in
                    // the shared group, so an unchecked state needs no call. If several states say
                    // checked, the last in id order stays active.
                    if (state.m_checked)
                    {
                        anyRadioChecked = true;
                        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), TRUE);
                    }
                    break;
                case DSControlKind::EDIT:
                    // A multi-line buffer is replaced on each pass without comparing.
                    if (nullptr != control.m_textView)
                    {
                        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(control.m_textView));
                        gtk_text_buffer_set_text(buffer, state.m_text.c_str(), -1);
                    }
                    else if (state.m_text != gtk_entry_get_text(GTK_ENTRY(widget)))
                    {
                        gtk_entry_set_text(GTK_ENTRY(widget), state.m_text.c_str());
                    }
                    break;
                case DSControlKind::DROP_DOWN_LIST:
                case DSControlKind::DROP_DOWN_COMBO:
                    RefreshList(control, state);
                    break;
            }
        }
        // With no radio checked, the hidden member is made active, which turns off every shown
        // radio; their "toggled" signals are ignored while m_syncing is raised.
        if ((nullptr != m_radioGroup) && !anyRadioChecked)
        {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_radioGroup), TRUE);
        }
        // grab_default needs a realized window, so the pass before showing skips it and the one
        // after gtk_widget_show_all does it.
        if ((nullptr != m_default) && gtk_widget_get_realized(m_handle.m_window))
        {
            gtk_widget_grab_default(m_default);
        }
        --m_syncing;
    }

    // Clearing and refilling emits "changed", which the raised m_syncing makes OnWidgetChanged
    // ignore.
    void RefreshList(Control& io_control, const DSControlState& in_state)
    {
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(io_control.m_widget);
        if (io_control.m_shownItems != in_state.m_items)
        {
            gtk_combo_box_text_remove_all(combo);
            for (const std::string& item : in_state.m_items)
            {
                gtk_combo_box_text_append_text(combo, item.c_str());
            }
            io_control.m_shownItems = in_state.m_items;
        }
        // A combo takes the dialog's text; a plain list takes its selected index, where -1 clears
        // the selection.
        if (DSControlKind::DROP_DOWN_COMBO == io_control.m_spec->m_kind)
        {
            GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
            if (in_state.m_text != gtk_entry_get_text(GTK_ENTRY(entry)))
            {
                gtk_entry_set_text(GTK_ENTRY(entry), in_state.m_text.c_str());
            }
        }
        else if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != in_state.m_selected)
        {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), in_state.m_selected);
        }
    }

    // The dialog must outlive the view; every state and command goes through it.
    IDSDialog& m_dialog;
    GtkWindow* m_parent;
    // The handle given to hooks; it lives and dies with the view.
    NimbuswaySetupWindow m_handle;
    std::map<std::int32_t, Control> m_controls;
    // The hidden radio member that stands for "none checked"; null when the dialog has no radios.
    GtkWidget* m_radioGroup = nullptr;
    // The last button flagged default, or null.
    GtkWidget* m_default = nullptr;
    // Not null only while Run's loop runs.
    GMainLoop* m_loop = nullptr;
    // A counter, not a flag, so that nested raises, such as Refresh inside Command, restore the
    // right level.
    int m_syncing = 0;
};

// Looks up a control by its decimal id name; null for a null window or name, for an unknown name,
// and always for message boxes and choosers, whose maps are empty.
GtkWidget* Widget(NimbuswaySetupWindow* in_window, const char* in_name)
{
    if ((nullptr == in_window) || (nullptr == in_name))
    {
        return nullptr;
    }
    const auto found = in_window->m_widgets.find(in_name);
    return (in_window->m_widgets.end() == found) ? nullptr : found->second;
}

// File chooser dialogs implement GtkFileChooser, so this tells choosers from message boxes and
// dialog windows.
bool IsChooser(const NimbuswaySetupWindow* in_window)
{
    return GTK_IS_FILE_CHOOSER(in_window->m_window);
}

// Returns 1 even when the text was cut to fit: "hello" with in_size 4 gives "hel"; returns 0 only
// when nothing could be written.
int CopyOut(const std::string& in_text, char* out_buffer, int in_size)
{
    if ((nullptr == out_buffer) || (in_size <= 0))
    {
        return 0;
    }
    std::strncpy(out_buffer, in_text.c_str(), static_cast<std::size_t>(in_size) - 1);
    out_buffer[in_size - 1] = '\0';
    return 1;
}
} // namespace

// Starts GTK if needed, so the first call also fixes the thread that may show windows; returns 1
// when windows can be shown from this thread.
NIMBUSWAY_EXPORT int NimbuswaySetupIsAvailable(char* out_reason, int in_reasonSize)
{
    std::string reason;
    if (!StartToolkit(reason))
    {
        CopyReason(reason, out_reason, in_reasonSize);
        return 0;
    }
    return 1;
}

// The second argument is not used. A null dialog also fails, with an empty reason copied out;
// otherwise the result is the one the dialog gives once it ends.
NIMBUSWAY_EXPORT std::int32_t NimbuswaySetupRunDialog(IDSDialog* io_dialog, void*, char* out_reason, int in_reasonSize)
{
    std::string reason;
    if ((nullptr == io_dialog) || !StartToolkit(reason))
    {
        CopyReason(reason, out_reason, in_reasonSize);
        return DS_DIALOG_FAILED;
    }
    // A top-level view with no parent, living on this stack for the whole run.
    GtkDialogView view(*io_dialog, nullptr);
    return view.Run();
}

// A null hook turns hooks off. The scheduled callback reads the hook again when it fires, so
// clearing it before then skips the call.
NIMBUSWAY_EXPORT void NimbuswaySetupSetHook(NimbuswaySetupHook hook, void* context)
{
    Hook().m_hook = hook;
    Hook().m_context = context;
}

// Sets a chooser's "path" for Choose, an edit's or a combo's text, or a list's selection to the
// first item whose text is equal. The text emits "changed", so the dialog sees it as a user
// action. Returns 0 for a null window or text, when no item is equal, or for widgets that take no
// text.
NIMBUSWAY_EXPORT int NimbuswaySetupFill(NimbuswaySetupWindow* window, const char* widget, const char* text)
{
    if ((nullptr == window) || (nullptr == text))
    {
        return 0;
    }
    // The name is compared only when it is not null.
    if (IsChooser(window) && (nullptr != widget) && (0 == std::strcmp(widget, "path")))
    {
        window->m_text = text;
        window->m_hasChosenPath = true;
        return 1;
    }
    // For message boxes Widget returns null, and none of the type checks below hold, so 0 is
    // returned.
    GtkWidget* found = Widget(window, widget);
    if (GTK_IS_ENTRY(found))
    {
        gtk_entry_set_text(GTK_ENTRY(found), text);
        return 1;
    }
    if (GTK_IS_COMBO_BOX(found))
    {
        if (gtk_combo_box_get_has_entry(GTK_COMBO_BOX(found)))
        {
            gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(found))), text);
            return 1;
        }
        GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(found));
        GtkTreeIter iter;
        // iter_nth_child fails past the last row, which ends the loop; column 0 holds a
        // GtkComboBoxText's item text.
        for (gint index = 0; gtk_tree_model_iter_nth_child(model, &iter, nullptr, index); ++index)
        {
            gchar* item = nullptr;
            gtk_tree_model_get(model, &iter, 0, &item, -1);
            const bool match = (nullptr != item) && (0 == std::strcmp(item, text));
            g_free(item);
            if (match)
            {
                // Emits "changed", which the dialog receives as DS_CBN_SELCHANGE.
                gtk_combo_box_set_active(GTK_COMBO_BOX(found), index);
                return 1;
            }
        }
    }
    return 0;
}

// Works for check boxes and radios, both toggle buttons; a change emits "toggled", which reaches
// the dialog as a click. Returns 0 when the name is not a toggle button.
NIMBUSWAY_EXPORT int NimbuswaySetupSetChecked(NimbuswaySetupWindow* window, const char* widget, int checked)
{
    GtkWidget* found = Widget(window, widget);
    if (!GTK_IS_TOGGLE_BUTTON(found))
    {
        return 0;
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(found), 0 != checked);
    return 1;
}

// On a message box or chooser, "1" gives OK or accept and any other name cancels, which ends its
// gtk_dialog_run. Dialog windows are plain GtkWindows, not GtkDialogs, so they go on to their
// controls.
NIMBUSWAY_EXPORT int NimbuswaySetupPress(NimbuswaySetupWindow* window, const char* widget)
{
    if ((nullptr == window) || (nullptr == widget))
    {
        return 0;
    }
    if (GTK_IS_DIALOG(window->m_window) && window->m_widgets.empty())
    {
        const bool ok = 0 == std::strcmp(widget, "1");
        const gint response = IsChooser(window) ? (ok ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL)
                                                : (ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
        gtk_dialog_response(GTK_DIALOG(window->m_window), response);
        return 1;
    }
    GtkWidget* found = Widget(window, widget);
    // Opening a list sends the same DS_CBN_DROPDOWN command as the user's opening; m_openList is
    // empty except in dialog windows.
    if (GTK_IS_COMBO_BOX(found) && window->m_openList)
    {
        // A disabled control refuses, as it does for the user.
        if (!gtk_widget_is_sensitive(found))
        {
            return 0;
        }
        window->m_openList(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(found), "nimbusway-id")));
        return 1;
    }
    // Check boxes and radios are buttons too, so pressing them toggles or selects them; labels and
    // edits return 0.
    if (!GTK_IS_BUTTON(found) || !gtk_widget_is_sensitive(found))
    {
        return 0;
    }
    gtk_button_clicked(GTK_BUTTON(found));
    return 1;
}

// A message box or chooser answers only "text": the message's text, or a path that Fill gave a
// chooser.
NIMBUSWAY_EXPORT int NimbuswaySetupGetText(NimbuswaySetupWindow* window, const char* widget, char* buffer, int size)
{
    if ((nullptr != window) && (nullptr != widget) && window->m_widgets.empty())
    {
        return (0 == std::strcmp(widget, "text")) ? CopyOut(window->m_text, buffer, size) : 0;
    }
    GtkWidget* found = Widget(window, widget);
    if (GTK_IS_ENTRY(found))
    {
        // Label text leaves out mnemonic underscores, button labels keep them: a label "&Host:"
        // reads "Host:", a button "&Test" reads "_Test".
        return CopyOut(gtk_entry_get_text(GTK_ENTRY(found)), buffer, size);
    }
    if (GTK_IS_LABEL(found))
    {
        return CopyOut(gtk_label_get_text(GTK_LABEL(found)), buffer, size);
    }
    if (GTK_IS_BUTTON(found))
    {
        const gchar* label = gtk_button_get_label(GTK_BUTTON(found));
        return CopyOut((nullptr == label) ? "" : label, buffer, size);
    }
    if (GTK_IS_COMBO_BOX_TEXT(found))
    {
        // A combo gives its edit's text; a plain list gives its selected item, or "" when none is
        // selected.
        gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(found));
        const int result = CopyOut((nullptr == text) ? "" : text, buffer, size);
        g_free(text);
        return result;
    }
    // A multi-line edit gives its whole buffer, hidden characters left out.
    if (GTK_IS_SCROLLED_WINDOW(found))
    {
        GtkWidget* view = gtk_bin_get_child(GTK_BIN(found));
        if (GTK_IS_TEXT_VIEW(view))
        {
            GtkTextBuffer* textBuffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
            GtkTextIter start;
            GtkTextIter end;
            gtk_text_buffer_get_bounds(textBuffer, &start, &end);
            gchar* text = gtk_text_buffer_get_text(textBuffer, &start, &end, FALSE);
            const int result = CopyOut(text, buffer, size);
            g_free(text);
            return result;
        }
    }
    return 0;
}

// Each item is followed by a newline, so items "a" and "b" give "a\nb\n"; an empty list gives ""
// and returns 1.
NIMBUSWAY_EXPORT int NimbuswaySetupGetItems(NimbuswaySetupWindow* window, const char* widget, char* buffer, int size)
{
    GtkWidget* found = Widget(window, widget);
    if (!GTK_IS_COMBO_BOX(found))
    {
        return 0;
    }
    std::string items;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(found));
    GtkTreeIter iter;
    for (gint index = 0; gtk_tree_model_iter_nth_child(model, &iter, nullptr, index); ++index)
    {
        gchar* item = nullptr;
        gtk_tree_model_get(model, &iter, 0, &item, -1);
        items += std::string((nullptr == item) ? "" : item) + "\n";
        g_free(item);
    }
    return CopyOut(items, buffer, size);
}

// 0 for unknown names and for widgets that are not toggle buttons.
NIMBUSWAY_EXPORT int NimbuswaySetupIsChecked(NimbuswaySetupWindow* window, const char* widget)
{
    GtkWidget* found = Widget(window, widget);
    return GTK_IS_TOGGLE_BUTTON(found) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(found));
}

// Sensitivity includes the widget's parents, so a control reads as disabled when its window is.
NIMBUSWAY_EXPORT int NimbuswaySetupIsEnabled(NimbuswaySetupWindow* window, const char* widget)
{
    GtkWidget* found = Widget(window, widget);
    return (nullptr != found) && gtk_widget_is_sensitive(found);
}

// Reports the widget's own visible flag, not whether its window is on screen.
NIMBUSWAY_EXPORT int NimbuswaySetupIsVisible(NimbuswaySetupWindow* window, const char* widget)
{
    GtkWidget* found = Widget(window, widget);
    return (nullptr != found) && gtk_widget_get_visible(found);
}

// Waits at least ten rounds of about 10 milliseconds, then until the window can be drawn, giving
// up after round 51, about half a second.
NIMBUSWAY_EXPORT int NimbuswaySetupScreenshot(NimbuswaySetupWindow* window, const char* path)
{
    if ((nullptr == window) || (nullptr == path) || (nullptr == window->m_window))
    {
        return 0;
    }
    // A window that a closed child covered is drawn again first.
    for (int round = 0; (round < 10) || !gtk_widget_is_drawable(window->m_window); ++round)
    {
        Iterate();
        if (round > 50)
        {
            return 0;
        }
        g_usleep(10000);
    }
    // Drawn anew into an image, so that no other window's leftovers on the screen show.
    const int width = gtk_widget_get_allocated_width(window->m_window);
    const int height = gtk_widget_get_allocated_height(window->m_window);
    if ((width <= 0) || (height <= 0))
    {
        return 0;
    }
    // The window is drawn offscreen into its own image, so the picture holds only this window's
    // contents at their allocated size.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* context = cairo_create(surface);
    gtk_widget_draw(window->m_window, context);
    cairo_destroy(context);
    // Returns 1 only when the PNG file was written.
    const bool saved = CAIRO_STATUS_SUCCESS == cairo_surface_write_to_png(surface, path);
    cairo_surface_destroy(surface);
    return saved ? 1 : 0;
}
