#pragma once
// What the calculation engine needs of the machine and of the program around
// it, behind one interface so that tests and the benchmark can script it: the
// memory status and processor count (admission of band workers), the
// iteration settings (read-only registry values), the message pump and the
// pause of the user-interface thread's wait loop, message boxes, the saving of
// the main document, and the clock of the band log. The defaults read
// /proc/meminfo, the processor affinity and the per-user registry store.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/system/SystemInfo.h"

namespace calc {

class CalcServices {
public:
    virtual ~CalcServices() = default;

    virtual sys::MemoryStatus GetMemoryStatus() { return sys::GetMemoryStatus(); }
    virtual unsigned ProcessorCount() { return sys::ProcessorCount(); }

    // A value under Software\Velmora\TRELVA2\Settings; the key is only read.
    virtual std::optional<std::uint32_t> ReadSettingDword(const std::string& name);
    virtual std::optional<std::string> ReadSettingString(const std::string& name);

    // Lets the user-interface thread's waiting events run (the shell's pump).
    virtual void PumpWaitingMessages() {}
    // The pause of the wait loops (100 ms in the program).
    virtual void Sleep(std::chrono::milliseconds duration);

    virtual void ShowMessage(const std::string& text);
    // Text of a language-library string (the program's language bundle).
    virtual std::string LanguageString(int id);
    // Saves the main document's project file; non-zero on success.
    virtual int SaveMainDocument() { return 1; }

    // Calendar time of a band-log record.
    virtual std::time_t Now() { return std::time(nullptr); }
};

// The installed services, or the defaults.
CalcServices& GetCalcServices();
// Installs services (not owned); null restores the defaults.
void SetCalcServices(CalcServices* services);

}  // namespace calc
