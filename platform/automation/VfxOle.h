#pragma once
// Helpers of automation servers: the error a member raises to its client,
// and the application lock that keeps a program alive while automation
// objects of it exist.

#include <cstdint>
#include <functional>
#include <string>

// Raises the automation error `code` whose description is the text of
// message `messageId` formatted with `argument` (by the installed formatter;
// without one, "Error <messageId> (argument <argument>)"). Throws
// automation::DispatchException, which the object's Invoke turns into
// DISP_E_EXCEPTION for the client.
[[noreturn]] void VfxThrowOleDispatchException(std::uint16_t code, int messageId, int argument = 0);

// Installs the formatter of VfxThrowOleDispatchException (the shell's
// language strings); an empty function restores the default.
void SetDispatchMessageFormatter(std::function<std::string(int messageId, int argument)> formatter);

// The application lock: counted, thread-safe.
void VfxOleLockApp();
void VfxOleUnlockApp();
long VfxOleLockCount();
// Called (on the unlocking thread) when the count drops to 0.
void SetAppUnlockedHandler(std::function<void()> handler);
