#include "platform/framework/CmdTarget.h"

namespace framework {

namespace {
template <class Map>
auto FindRange(const Map& ranges, int id) {
    auto it = ranges.upper_bound(id);
    if (it == ranges.begin()) return ranges.end();
    --it;
    return id <= it->second.last ? it : ranges.end();
}
}  // namespace

bool CmdTarget::OnCmdMsg(int id, CmdUI* ui) {
    if (ui) {
        if (auto it = updates_.find(id); it != updates_.end()) {
            it->second(*ui);
            return true;
        }
        if (auto it = FindRange(updateRanges_, id); it != updateRanges_.end()) {
            it->second.update(*ui);
            return true;
        }
        if (HasCommandHandler(id)) {
            ui->Enable(true);
            return true;
        }
        return false;
    }
    if (auto it = commands_.find(id); it != commands_.end()) {
        const auto handler = it->second;  // a handler may replace itself
        handler();
        return true;
    }
    if (auto it = FindRange(commandRanges_, id); it != commandRanges_.end()) {
        const auto handler = it->second.handler;
        handler(id);
        return true;
    }
    return false;
}

void CmdTarget::OnCommand(int id, std::function<void()> handler) { commands_[id] = std::move(handler); }

void CmdTarget::OnCommandRange(int first, int last, std::function<void(int)> handler) {
    commandRanges_[first] = Range{last, std::move(handler)};
}

void CmdTarget::OnUpdateCommand(int id, std::function<void(CmdUI&)> update) { updates_[id] = std::move(update); }

void CmdTarget::OnUpdateCommandRange(int first, int last, std::function<void(CmdUI&)> update) {
    updateRanges_[first] = UpdateRange{last, std::move(update)};
}

bool CmdTarget::HasCommandHandler(int id) const {
    return commands_.count(id) != 0 || FindRange(commandRanges_, id) != commandRanges_.end();
}

}  // namespace framework
