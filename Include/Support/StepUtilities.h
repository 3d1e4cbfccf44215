// The step hook: lets a test host that exports "Corvo_GetStepKey" pause and release the driver's
// threads at named points. Costs one flag test when the host does not export it.
#pragma once

namespace Corvo {
namespace Support {

// One per thread, made by the host with StepOpen and kept in the host's thread-local slot.
struct StepRecord
{
    int socket;     // -1 once the connection is closed
    char tag[1000]; // "@<thread name>:"
};

class StepUtilities
{
public:
    // Looks the export up in the main program once; enables the hook when found.
    static void GetStepKey();
    static bool IsEnabled();
    static void Step(const char* in_name);
};

// Sends the tag and the step name and waits for the controller's single 0 byte; any other
// answer, or a failure, closes the connection and makes the thread's later steps no-ops.
void StepSend(StepRecord* io_record, const char* in_name);
void StepSendText(StepRecord* io_record, const char* in_text);
// Host side: connects to the controller named by the STEP variable
// ("name[:host[:port]]", port 5305 by default). Null when STEP is absent, empty or malformed,
// or the connection fails.
StepRecord* StepOpen(const char* in_threadName);
void StepClose(StepRecord* in_record);

} // namespace Support
} // namespace Corvo
