/*
 * Reports three kinds of version: this program's from its build, the companion automation servers'
 * at start, and the newest build a web server lists. CheckProductVersions asks each server in
 * kRequiredProducts order and warns for each one below its required build. CheckLatestVersion
 * fetches one line over HTTP, reads the build after its B and compares it with this program's
 * build. The automatic and menu checks turn its -1, 0 or 1 into messages or an offer to open the
 * product page.
 */
#include "shell/VersionCheck.h"

#include "engine/clients/CHBXPPWrapper.h"
#include "engine/clients/CHBXWrapper.h"
#include "engine/clients/CORVWrapper.h"
#include "engine/project/ProjectServices.h"
#include "model/CommonUtil.h"
#include "model/ProjectFile.h"
#include "platform/automation/OleException.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/framework/CVmRegOptions.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdio>

// ---- CVerRes -----------------------------------------------------------------------

bool CVerRes::Load(const std::string& path)
{
    // Cleared first, so a failed load leaves every getter empty even after an earlier success.
    loaded_ = false;
    if (!path.empty()) return false;
    ParseVersionString(model::ProgramVersionString(), major_, minor_, release_, build_);
    loaded_ = major_ >= 0 && build_ >= 0;
    return loaded_;
}

std::string CVerRes::GetVersionString() const
{
    if (!loaded_) return {};
    char text[96];
    std::snprintf(text, sizeof text, "%d.%d.%d build(%d)", major_, minor_, release_, build_);
    return text;
}

std::string CVerRes::GetBuildString() const
{
    if (!loaded_) return {};
    char text[96];
    // There are no separators: 1.2.3 build(45) gives 123B45, and ParseLatestBuild reads only the
    // 45 after the B.
    std::snprintf(text, sizeof text, "%d%d%dB%d", major_, minor_, release_, build_);
    return text;
}

std::string CVerRes::GetFileDescription() const { return loaded_ ? "TRELVA" : std::string(); }

std::string CVerRes::GetLegalCopyright() const { return loaded_ ? "Copyright (C) Velmora" : std::string(); }

namespace shell {
namespace {

int ParseBuild(const std::string& text)
{
    int major = 0, minor = 0, revision = 0, build = 0;
    ParseVersionString(text, major, minor, revision, build);
    return build;
}

// Asks one server for its version and ends it. Any automation error counts
// as no answer; a server that was reached is always ended.
template <class Wrapper, class End>
std::string AskVersion(Wrapper& server, End end)
{
    std::string version = "N/A";
    try {
        if (!server.Connect()) return version;
    } catch (const automation::DispatchException&) {
        return version;
    }
    try {
        version = server.GetVersion();
    } catch (const automation::DispatchException&) {
        version = "N/A";
    }
    try {
        end(server);
    } catch (const automation::DispatchException&) {
    }
    server.ReleaseAll();
    return version;
}

}  // namespace

void CheckProductVersions()
{
    std::string found[3];
    {
        project::WaitCursor wait;
        CORVWrapper orv;
        found[0] = AskVersion(orv, [](CORVWrapper& s) { s.Terminate(); });
        CHBXPPWrapper hbxpp;
        found[1] = AskVersion(hbxpp, [](CHBXPPWrapper& s) { s.Terminate(); });
        CHBXWrapper hbx;
        found[2] = AskVersion(hbx, [](CHBXWrapper& s) { s.TerminateServer(0); });
    }
    for (int i = 0; i < 3; ++i) {
        const ProductRequirement& p = kRequiredProducts[i];
        // found follows the order of kRequiredProducts; an unanswered server counts as build 0, so
        // it is below any required build above zero.
        const int build = found[i] == "N/A" ? 0 : ParseBuild(found[i]);
        if (build < ParseBuild(p.required)) {
            const QString text = framework::MessageText(2105, {p.name, found[i], p.required});
            CGfxUtil::WarningBox(text.toStdString(), 0);
        }
    }
}

bool FetchLatestVersionText(const QString& server, const QString& path, const QString& tag, QString& text)
{
    if (server.trimmed().isEmpty()) return false;
    QUrl url(QStringLiteral("http://%1/").arg(server.trimmed()));
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.port() < 0) url.setPort(80);
    url.setPath(QLatin1Char('/') + path);
    // The query is the current second (0 to 59) followed by the tag, e.g. 37&AUTO.
    url.setQuery(QStringLiteral("%1&%2").arg(QTime::currentTime().second()).arg(tag));
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("GetVmLastVer"));
    // Redirects are not followed, so a redirect answer fails the status-200 test below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kLatestVersionTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    // The reply is outside text: at most 1 KiB of it is read.
    constexpr qint64 kMaxReply = 1024;
    QByteArray body;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // At the deadline the reply is aborted, which finishes it and ends the loop through the
    // finished signal.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Reads only what still fits under the cap, and stops waiting once 1 KiB has arrived even
        // if more is coming.
        body += reply->read(kMaxReply - body.size());
        if (body.size() >= kMaxReply) loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(kLatestVersionTimeoutMs);
    if (!reply->isFinished()) {
        // Automation calls wait too: the caller goes on when the loop ends.
        framework::NestedLoop waiting;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();
    // Data that arrived just before the loop ended, or before an already finished reply was
    // checked, is read up to the cap.
    if (body.size() < kMaxReply) body += reply->read(kMaxReply - body.size());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A full 1 KiB counts as success even though the reply may not have finished; an aborted or
    // failed transfer with less does not.
    const bool ok = reply->error() == QNetworkReply::NoError || body.size() >= kMaxReply;
    reply->abort();
    reply->deleteLater();
    if (!ok || status != 200) return false;
    const int end = body.indexOf('\n');
    // Only the first line is kept, read as Latin-1 and trimmed; with no newline the whole body is
    // the line.
    text = QString::fromLatin1(end < 0 ? body : body.left(end)).trimmed();
    return true;
}

long long ParseLatestBuild(const QString& text)
{
    const int b = text.indexOf(QLatin1Char('B'));
    const QString rest = b < 0 ? text : text.mid(b + 1);
    long long value = 0;
    int digits = 0;
    for (QChar c : rest) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = value * 10 + (c.unicode() - '0');
        // Stops before the value can overflow: a build beyond INT_MAX gives -1, as a line with no
        // digits does.
        if (value > INT_MAX) return -1;
        ++digits;
    }
    return digits ? value : -1;
}

int CheckLatestVersion(const QString& server, const QString& path, const QString& tag)
{
    CVerRes own;
    own.Load();
    const long long ownBuild = ParseLatestBuild(QString::fromStdString(own.GetBuildString()));
    QString text;
    // An empty server setting, a failed fetch and an empty first line all give -1.
    if (!FetchLatestVersionText(server, path, tag, text) || text.isEmpty()) return -1;
    const long long fetched = ParseLatestBuild(text);
    if (fetched < 0) return -1;
    // If the own load failed, its empty build string gives -1, which is clamped to 0, so any
    // fetched build above 0 counts as newer; equal builds count as up to date.
    return std::max(ownBuild, 0LL) >= fetched ? 0 : 1;
}

namespace {

void OfferProductPage(const QString& page)
{
    if (framework::MessageBoxId(2174, framework::MB_YESNO | framework::MB_ICONQUESTION) != IDYES) return;
    framework::OpenPage(QUrl(page));
}

}  // namespace

void AutoCheckLatestVersion(const QString& server, const QString& path, const QString& page)
{
    CTRELVAApp* app = CTRELVAApp::Get();
    // Runs only for an interactive program with the automatic check turned on, and stays silent
    // unless a newer build exists.
    if (!app || !app->IsInteractive() || ReadAutoCheckLastVer() == 0) return;
    if (CheckLatestVersion(server, path, QStringLiteral("AUTO")) == 1) OfferProductPage(page);
}

void CheckLatestVersionFromMenu(const QString& server, const QString& path, const QString& page)
{
    switch (CheckLatestVersion(server, path, QStringLiteral("MENU"))) {
    case 0: framework::MessageBoxId(2175); break;
    case 1: OfferProductPage(page); break;
    default: framework::MessageBoxId(2176); break;
    }
}

void OpenVersionHistoryPage(const QString& page) { framework::OpenPage(QUrl(page + QStringLiteral("#his"))); }

QString VersionServer()
{
    std::string value;
    CTRELVAApp* app = CTRELVAApp::Get();
    if (app && app->ReadSettingString(value, "VersionServer")) return QString::fromStdString(value);
    // Empty when unset, which makes every latest-version check return -1 without a request.
    return {};
}

QString ProductPage()
{
    std::string value;
    CTRELVAApp* app = CTRELVAApp::Get();
    if (app && app->ReadSettingString(value, "ProductPage")) return QString::fromStdString(value);
    return QStringLiteral("https://www.velmora.com/products/trelva2/");
}

}  // namespace shell

// ---- About box ---------------------------------------------------------------------

CAboutDlg::CAboutDlg(QWidget* parent) : framework::Dialog(IDD_ABOUTBOX, parent) {}

bool CAboutDlg::OnInitDialog()
{
    CVerRes version;
    version.Load();
    // The description and the version go on two lines of one control; both are empty if the load
    // failed.
    SetDlgItemText(51101, QStringLiteral("%1\nVersion. %2")
                              .arg(QString::fromStdString(version.GetFileDescription()),
                                   QString::fromStdString(version.GetVersionString())));
    SetDlgItemText(51102, QString::fromStdString(version.GetLegalCopyright()));
    return true;
}
