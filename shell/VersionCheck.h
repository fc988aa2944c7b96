#pragma once
// The program's own version, the versions of the companion servers and of
// the modeller at start, and the latest-version check against the maker's
// web server (a host[:port] setting; empty: no request).

#include "platform/framework/Dialog.h"

#include <QString>

#include <string>

// The version of a program file. Only this program's own version is known
// (it comes from the build); any other file has none.
class CVerRes {
public:
    virtual ~CVerRes() = default;
    // Empty path: this program. False (nothing loaded) for any other file.
    bool Load(const std::string& path = {});
    // "%d.%d.%d build(%d)"; empty when nothing is loaded.
    std::string GetVersionString() const;
    // "%d%d%dB%d"; empty when nothing is loaded.
    std::string GetBuildString() const;
    std::string GetFileDescription() const;
    std::string GetLegalCopyright() const;

private:
    bool loaded_ = false;
    int major_ = 0, minor_ = 0, release_ = 0, build_ = 0;
};

namespace shell {

// The required builds and the start-up check (warning 2105 per product below them).
struct ProductRequirement {
    const char* name;
    const char* progId;
    const char* required;
};
inline constexpr ProductRequirement kRequiredProducts[] = {
    {"ORV II", "ORV2.Application", "2.6.1 build(2550)"},
    {"HBXPP II", "HBXPP2.Application", "2.6.1 build(2680)"},
    {"HBX IV", "HBX.Application", "4.3.22 build(11080)"},
};
void CheckProductVersions();

// The first line of <path>?<seconds>&<tag> from the server (host[:port]) over
// HTTP: at most 1 KiB is read, within a short time; false on any failure, a
// status other than 200 or an empty server address.
bool FetchLatestVersionText(const QString& server, const QString& path, const QString& tag, QString& text);
// -1 no usable answer, 0 up to date, 1 a newer build exists.
int CheckLatestVersion(const QString& server, const QString& path, const QString& tag);
// The build number of a fetched line ("205B123" -> 123; without "B" the
// whole line): -1 when it has no digits or does not fit.
long long ParseLatestBuild(const QString& text);
void AutoCheckLatestVersion(const QString& server, const QString& path, const QString& page);
void CheckLatestVersionFromMenu(const QString& server, const QString& path, const QString& page);
void OpenVersionHistoryPage(const QString& page);

// The settings: the web server (host[:port], empty by default) and the product page.
QString VersionServer();
QString ProductPage();
inline constexpr const char* kLatestVersionPath = "software/trelva2.txt";
// How long the latest-version request may take.
inline constexpr int kLatestVersionTimeoutMs = 5000;

}  // namespace shell

class CAboutDlg : public framework::Dialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};
