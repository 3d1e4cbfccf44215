/* The set-up windows library of the Nimbusway ODBC driver (libnimbuswayodbcS.so): GTK 3 windows for
   the driver's DSN dialogs. The driver loads it only to show a window. Besides the two entry points
   the driver calls, it offers a hook through which a program of the same process (a test, an
   accessibility tool) acts on the windows as a user would: each widget is named after the decimal
   identifier of its control ("1012" for Host), OK and Cancel are "1" and "2". */
#ifndef NIMBUSWAY_SETUP_H
#define NIMBUSWAY_SETUP_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NimbuswaySetupWindow NimbuswaySetupWindow;

/* Called once for every window, when it is first shown and drawn, on the thread that shows it.
   Window names: the dialog's ("PRMainDialog", "DSTestResultDialog", ...), "MessageBox",
   "FileChooser" and "FolderChooser". */
typedef void (*NimbuswaySetupHook)(void* context, const char* windowName, NimbuswaySetupWindow* window);

/* A null hook removes it. */
void NimbuswaySetupSetHook(NimbuswaySetupHook hook, void* context);

/* Each returns 0 when the widget is unknown or does not take the action, else nonzero. */
/* Types into an edit or the edit of a list; selects an item of a plain list; for choosers, "path"
   is the file or folder to choose. */
int NimbuswaySetupFill(NimbuswaySetupWindow* window, const char* widget, const char* text);
int NimbuswaySetupSetChecked(NimbuswaySetupWindow* window, const char* widget, int checked);
/* Clicks a button or a check box; on a list, opens it (the dialog then fills it). Message boxes and
   choosers take "1" (OK) and "2" (Cancel). */
int NimbuswaySetupPress(NimbuswaySetupWindow* window, const char* widget);
/* The widget's text (a message box's text as "text"); NUL-terminated, cut to the buffer. */
int NimbuswaySetupGetText(NimbuswaySetupWindow* window, const char* widget, char* buffer, int size);
/* The items of a list, one per line. */
int NimbuswaySetupGetItems(NimbuswaySetupWindow* window, const char* widget, char* buffer, int size);
int NimbuswaySetupIsChecked(NimbuswaySetupWindow* window, const char* widget);
int NimbuswaySetupIsEnabled(NimbuswaySetupWindow* window, const char* widget);
int NimbuswaySetupIsVisible(NimbuswaySetupWindow* window, const char* widget);
/* Writes what the window shows as a PNG file. */
int NimbuswaySetupScreenshot(NimbuswaySetupWindow* window, const char* path);

#ifdef __cplusplus
}
#endif

#endif
