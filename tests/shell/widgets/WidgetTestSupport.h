// Shared set-up of the widget tests: one QApplication, a language bundle in force, and grabs
// of widgets into PNG files of the test's working directory.
#pragma once

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

namespace widgets_test {

// The application of the test program (created on first use).
QApplication& App();

// A fixture member placed before any widget member, so that the application exists first.
struct WithApp {
    WithApp() { App(); }
};

// Makes the bundle of a language (9 English, 17 Japanese) the one in force; false when the
// built bundle cannot be found.
bool UseLanguage(int languageId);

// Grabs the widget into <name>.png and returns the image.
QImage Grab(QWidget& widget, const QString& name);

// Lets queued events run.
void Pump();

}  // namespace widgets_test
