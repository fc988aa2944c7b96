#pragma once
// Commands by numeric id (menus, accelerators, buttons named by a number) and
// their state updates. A target handles a command or lets the next target of
// the route try: active view, its document, its child frame, the main frame,
// the application (see Application::RouteCommand).

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace framework {

// The state of one command, asked for at idle time and when a menu opens.
class CmdUI {
public:
    explicit CmdUI(int id) : id_(id) {}
    int Id() const { return id_; }
    void Enable(bool on = true) { enabled_ = on; }
    void SetCheck(int state = 1) { checked_ = state; }
    void SetText(const QString& text) { text_ = text; }

    const std::optional<bool>& Enabled() const { return enabled_; }
    const std::optional<int>& Checked() const { return checked_; }
    const std::optional<QString>& Text() const { return text_; }

private:
    int id_;
    std::optional<bool> enabled_;
    std::optional<int> checked_;
    std::optional<QString> text_;
};

class CmdTarget {
public:
    CmdTarget() = default;
    virtual ~CmdTarget() = default;
    CmdTarget(const CmdTarget&) = delete;
    CmdTarget& operator=(const CmdTarget&) = delete;

    // Runs the handler of id on this target (ui == null) or its state update
    // (ui != null). True when this target has a handler (for an update: an
    // update handler, or a command handler, which leaves the command enabled).
    virtual bool OnCmdMsg(int id, CmdUI* ui);

    // Handlers of this target (the message map of the target).
    void OnCommand(int id, std::function<void()> handler);
    void OnCommandRange(int first, int last, std::function<void(int)> handler);
    void OnUpdateCommand(int id, std::function<void(CmdUI&)> update);
    void OnUpdateCommandRange(int first, int last, std::function<void(CmdUI&)> update);

    bool HasCommandHandler(int id) const;

private:
    struct Range {
        int last;
        std::function<void(int)> handler;
    };
    struct UpdateRange {
        int last;
        std::function<void(CmdUI&)> update;
    };
    std::map<int, std::function<void()>> commands_;
    std::map<int, Range> commandRanges_;  // by first id
    std::map<int, std::function<void(CmdUI&)>> updates_;
    std::map<int, UpdateRange> updateRanges_;
};

}  // namespace framework
