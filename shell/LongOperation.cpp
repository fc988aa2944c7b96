#include "shell/LongOperation.h"

#include "resources/resource.h"

#include <algorithm>
#include <array>

namespace shell {
namespace {

int depth = 0;
LongOperation::What running = LongOperation::What::Unnamed;
std::function<void(bool)>& Observer()
{
    static std::function<void(bool)> observer;
    return observer;
}

}  // namespace

LongOperation::LongOperation(What what)
{
    if (what != What::Unnamed && running == What::Unnamed) {
        running = what;
        named_ = true;
    }
    if (depth++ == 0 && Observer()) Observer()(true);
}

LongOperation::~LongOperation()
{
    if (named_) running = What::Unnamed;
    if (--depth == 0 && Observer()) Observer()(false);
}

bool LongOperation::IsRunning() { return depth > 0; }

LongOperation::What LongOperation::Running() { return running; }

void LongOperation::SetObserver(std::function<void(bool)> observer) { Observer() = std::move(observer); }

namespace {

bool TouchesTheProject(int id)
{
    // The recent files.
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16) return true;
    static constexpr std::array refused = {
        // Exit is not among them: the main frame's close decides. While an
        // operation's progress window is open it asks whether to cancel the
        // operation; otherwise (no progress window, or a box on the stack) it
        // refuses.
        ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS,
        // language switch rebuilds every window
        301, 302,
        // project-window steps and case commands
        310, 311, 313, 320, 322, 318, 329, 1150, 1142, 1144, 1149, 1113, 1146,
        // workflow bar
        323, 326, 315, 317, 319, 330,
    };
    return std::find(refused.begin(), refused.end(), id) != refused.end();
}

}  // namespace

bool IsProjectHeld() { return LongOperation::IsRunning() || framework::NestedLoop::IsRunning(); }

bool IsRefusedWhileRunning(int id) { return IsProjectHeld() && TouchesTheProject(id); }

bool IsShownRefused(int id) { return LongOperation::IsRunning() && TouchesTheProject(id); }

}  // namespace shell
