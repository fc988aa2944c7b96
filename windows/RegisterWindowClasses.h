#pragma once
// The result windows' classes for the application's templates. Called once
// before the application starts (its templates take the classes then).

namespace windows {

void RegisterWindowClasses();

}  // namespace windows
