// The engine object, its iteration settings, the driver of a run and the band
// phase: admission, workers, waiting, cancel and the band log.

#include "engine/calc/CTRELVACalc.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <system_error>

#include "engine/calc/CalcServices.h"
#include "engine/calc/CaseSnapshot.h"
#include "engine/calc/CFormat.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/Progress.h"
#include "platform/system/FileWriter.h"

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

thread_local CTRELVACalc::Candidate CTRELVACalc::candidates_[CTRELVACalc::kMoveKinds];
thread_local std::stop_token* CTRELVACalc::stopToken_ = nullptr;

CTRELVACalc::CTRELVACalc() : CTRELVACalc(model::MainProject()) {}

CTRELVACalc::CTRELVACalc(CTRELVAProject* owner) : project(owner)
{
    ReadSlots();
    if (project) adjustMode = project->GetAdjustMode();
    defaultServers_ = calc::MakeDefaultModelServers();
    servers_ = defaultServers_.get();
}

CTRELVACalc::~CTRELVACalc()
{
    TerminateThreads();
    if (servers_) servers_->ReleaseManagers(0);
    if (ownsProgress_) model::GetProgressWindows().CloseProgress();
    bands.clear();
}

calc::CalcServices& CTRELVACalc::Services() const { return services_ ? *services_ : calc::GetCalcServices(); }

void CTRELVACalc::ReadSlots()
{
    for (int slot = 0; slot < 5; ++slot) processes[slot] = project ? project->GetProcess(slot) : nullptr;
}

void CTRELVACalc::LoadSettings()
{
    calc::CalcServices& services = Services();
    if (auto v = services.ReadSettingDword("MIN_ITN")) MIN_ITN = static_cast<int>(*v);
    if (auto v = services.ReadSettingDword("MAX_ITN")) MAX_ITN = static_cast<int>(*v);
    if (auto v = services.ReadSettingString("DIFF_COMP")) DIFF_COMP = calc::ParseCDouble(*v);
    if (auto v = services.ReadSettingString("DIFF_TL")) DIFF_TL = calc::ParseCDouble(*v);
    if (auto v = services.ReadSettingString("DIFF_AC")) DIFF_AC = calc::ParseCDouble(*v);
}

// --- driver ------------------------------------------------------------------

int CTRELVACalc::Execute(CProcess* process)
{
    if (!process || !project) return 0;
    // A case that is not calculated (refused, failed, cancelled, or ended by
    // an error) keeps the values it had: the run writes into it as it goes.
    calc::CaseSnapshot before(*process);
    edgeNotes.clear();
    runsCase_ = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{runsCase_};
    int ok = 0;
    try {
        ok = Run(process);
    } catch (...) {
        // No worker may write into the case while it is put back.
        TerminateThreads();
        before.Restore();
        throw;
    }
    if (ok != 1) {
        before.Restore();
        return ok;
    }
    // The values the edge limited, once the case is calculated with them.
    if (!edgeNotes.empty()) Services().ShowMessage(calc::FormatEdgeNotes(Services(), process->GetName(), edgeNotes));
    return ok;
}

int CTRELVACalc::Run(CProcess* process)
{
    if (!Prepare(process, 1)) return 0;
    switch (process->GetKind()) {
    case ET_PROCESS_AUTO:
        if (!CalculateBands()) return 0;
        CalcIlShares(process);
        return 1;
    case ET_PROCESS_MANUAL_TL:
        CalcIlShares(process);
        return FinishProcess();
    case ET_PROCESS_MANUAL_IL:
        CalcTlFromIlChange(process);
        return FinishProcess();
    default:
        return 0;
    }
}

int CTRELVACalc::Prepare(CProcess* process, int update)
{
    // The case takes the project's leak setting before anything is pushed:
    // the preparing push-back, the band models and the final push-back then
    // scale the leak CLFs by one and the same setting. A new case carries
    // its parent's until here.
    process->SetExcludeLeaks(project->GetExcludeLeaks());
    project->SetCurrentProcessId(static_cast<unsigned>(process->GetNumber()));
    ReadSlots();
    LoadSettings();
    if (!servers_) return 0;
    servers_->CreateManagers(*this);
    if (openProgress && !progress) {
        progress = model::GetProgressWindows().OpenProgress();
        ownsProgress_ = true;
    }
    return servers_->Initialize(*this, *process, update);
}

int CTRELVACalc::FinishBands()
{
    // A failure or cancel here ends the run as failed: the working copies
    // are not saved and the process stays uncalculated. The check before the
    // saves is the last moment a cancel can be honoured.
    if (!servers_ || !processes[PROC_CURRENT]) return 0;
    servers_->CreateManagers(*this);
    if (!servers_->Initialize(*this, *processes[PROC_CURRENT], 1) ||
        !servers_->CalcPartsSpl(*this, *processes[PROC_CURRENT]) || (progress && progress->CheckCancel())) {
        servers_->ReleaseManagers(0);
        return 0;
    }
    servers_->ReleaseManagers(1);
    // The case is finished whatever the project's save answers: the user may
    // cancel it at the question about a file another program changed, or it
    // may be refused. The caller then keeps the finished case open.
    projectSaved = Services().SaveMainDocument();
    return 1;
}

int CTRELVACalc::FinishProcess()
{
    if (!servers_ || !processes[PROC_CURRENT]) return 0;
    const int r = servers_->CalcPartsSpl(*this, *processes[PROC_CURRENT]);
    servers_->ReleaseManagers(r);
    return r;
}

int CTRELVACalc::ExportModels(int processNumber)
{
    if (!project || !servers_) return 0;
    if (processNumber > 0) project->SetCurrentProcessId(static_cast<unsigned>(processNumber));
    CProcess* current = processes[PROC_CURRENT];
    if (!current) return 0;
    servers_->CreateManagers(*this);
    if (!servers_->CopyAndUpdate(*this, *current)) return 0;
    if (processNumber >= 1) {
        const int saved = servers_->SaveCopiesAs(*this, processNumber);
        servers_->ReleaseManagers(0);
        return saved;
    }
    servers_->ReleaseManagers(1);
    return 1;
}

// --- band phase ----------------------------------------------------------------

int CTRELVACalc::CalculateBands()
{
    if (!PrepareBands()) {
        Cleanup();
        return 0;
    }
    if (progress) progress->SetRange(0, 100, 1);
    stepCounter.store(0);
    caseEnded_.store(false);
    try {
        nextBand.store(0);
        while (nextBand.load() < static_cast<int>(bands.size()) && !caseEnded_.load()) {
            if (progress)
                progress->SetText3(calc::CFormat("Calculating...%gHz", bands[static_cast<std::size_t>(nextBand.load())]->frequency));
            StartBandThread(nextBand.load());
            nextBand.fetch_add(1);
        }
        while (!WaitForThreads()) {
        }
    } catch (const model::UserCancelled&) {
        TerminateThreads();
        Cleanup();
        return 0;
    }
    for (const auto& band : bands)
        if (!band->error.empty()) {
            const std::string text = band->noEnergyCause ? NoEnergyMessage(*band)
                                                         : calc::CFormat("%gHz: ", band->frequency) + band->error;
            workerErrors.push_back(text);
            Services().ShowMessage(text);
        }
    Cleanup();
    // A band model without energy ends the case: nothing is pushed back or
    // saved, and the process stays uncalculated.
    if (caseEnded_.load()) return 0;
    const int finished = FinishBands();
    if (!finished) return 0;
    // The bands in which some move was made with less than its pass's step
    // (its full step would have left the band without energy): the user
    // learns where the case may end further from its Target.
    std::string cut;
    for (const auto& band : bands)
        if (band->cutMoves > 0) cut += (cut.empty() ? "" : ", ") + calc::CFormat("%g", band->frequency);
    if (!cut.empty()) {
        const resources::FormatArg args[] = {cut};
        Services().ShowMessage(resources::FormatText(Services().LanguageString(IDS_OPTIMISER_CUT_STEPS), args));
    }
    return finished;
}

int CTRELVACalc::PrepareBands()
{
    CProcess* current = processes[PROC_CURRENT];
    if (!project || !current || !processes[PROC_OWN_TARGET]) return 0;
    if (servers_ && !servers_->LoadBandModels(*this, sources)) return 0;

    // The limit functions are made (or remade after a change of the parts)
    // here, before any worker runs, so that no worker's plan can point to a
    // function that a later plan replaces.
    for (int upper = 0; upper < 2; ++upper) {
        project->GetPartsTlLimits(upper);
        project->GetStTlLimits(upper);
        project->GetPanelDlfLimits(upper);
        project->GetSipDlfLimits(upper);
    }
    for (int c = 0; c < project->GetCavityCount(); ++c) project->GetAcLimits(c);

    bands.clear();
    for (int b = 0; b < project->GetBandCount(); ++b)
        if (project->IsBandActive(b))
            bands.push_back(std::make_unique<CTRELVACalcFreq>(b, project->GetFrequency(b), project));

    if (logDirectory_.empty()) logDirectory_ = GetProjectDirectory() + "/Log";
    CreateDirectoryChecked(logDirectory_, 1);
    threadsAtLastRefusal = -1;
    processors = static_cast<int>(Services().ProcessorCount());
    return 1;
}

void CTRELVACalc::StartBandThread(int index)
{
    while (!CanStartThread()) {
    }
    CTRELVACalcFreq& band = *bands[static_cast<std::size_t>(index)];
    // The band's models are built now, just before its worker starts, so
    // that only the bands that run hold models.
    try {
        band.CreateModels(sources, *processes[PROC_CURRENT], *processes[PROC_OWN_TARGET], solvePath_,
                          [this] { return StopRequested(); });
    } catch (const std::exception& e) {
        band.error = e.what();
        band.models.clear();
        band.state.store(CTRELVACalcFreq::kFailed);
        return;
    }
    band.state.store(CTRELVACalcFreq::kThreadCreated);
    try {
        band.thread = std::jthread([this](std::stop_token stop) { BandThreadProc(stop); });
    } catch (const std::system_error&) {
        band.state.store(CTRELVACalcFreq::kFailed);
        band.models.clear();
        Services().ShowMessage("Failed to make a new thread.");
        throw model::UserCancelled();
    }
}

std::string CTRELVACalc::StatusLine(int running, std::uint64_t freeKB, std::uint64_t requiredKB) const
{
    const std::string last = threadsAtLastRefusal == -1 ? std::string("---") : calc::CFormat("%d", threadsAtLastRefusal);
    return calc::CFormat("Threads: %d/%s (Memory - Free: %lluK Required: %lluK)", running, last.c_str(),
                         static_cast<unsigned long long>(freeKB), static_cast<unsigned long long>(requiredKB));
}

int CTRELVACalc::CanStartThread()
{
    if (progress && progress->CheckCancel()) throw model::UserCancelled();
    if (bands.CountStarting() == 0) {
        const int running = bands.CountRunning();
        std::uint64_t freeKB = 0, requiredKB = 0;
        GetMemoryStatus(freeKB, requiredKB);
        if (progress) progress->SetText1(StatusLine(running, freeKB, requiredKB));
        // A worker is always admitted when none runs, so that a machine
        // whose memory status cannot be read (or is short) still calculates
        // one band after another instead of waiting for ever.
        if (running == 0 || (freeKB > requiredKB && processors > running)) return 1;
        threadsAtLastRefusal = running;
    }
    Services().PumpWaitingMessages();
    Services().Sleep(std::chrono::milliseconds(100));
    return 0;
}

int CTRELVACalc::WaitForThreads()
{
    const int running = bands.CountRunning();
    std::uint64_t freeKB = 0, requiredKB = 0;
    GetMemoryStatus(freeKB, requiredKB);
    if (progress) progress->SetText1(StatusLine(running, freeKB, requiredKB));
    if (progress && progress->CheckCancel()) throw model::UserCancelled();
    if (running == 0) return 1;
    Services().PumpWaitingMessages();
    Services().Sleep(std::chrono::milliseconds(100));
    return 0;
}

void CTRELVACalc::GetMemoryStatus(std::uint64_t& freeKB, std::uint64_t& requiredKB)
{
    freeKB = 0;
    requiredKB = 0;
    const sys::MemoryStatus status = Services().GetMemoryStatus();
    if (!status.valid) return;
    const std::uint64_t reserve = static_cast<std::uint64_t>(static_cast<double>(status.totalKB) * 0.2);
    freeKB = status.availableKB > reserve ? status.availableKB - reserve : 0;
    requiredKB = (bands.GetMaxModelMemory() >> 10) + kWorkerReserveKB;
}

int CTRELVACalc::TakeNextBand()
{
    for (std::size_t i = 0; i < bands.size(); ++i) {
        int expected = CTRELVACalcFreq::kThreadCreated;
        if (bands[i]->state.compare_exchange_strong(expected, CTRELVACalcFreq::kTaken)) return static_cast<int>(i);
    }
    return -1;
}

void CTRELVACalc::BandThreadProc(std::stop_token stop)
{
    stopToken_ = &stop;
    const int index = TakeNextBand();
    if (index < 0) return;
    CTRELVACalcFreq& band = *bands[static_cast<std::size_t>(index)];
    int ok = 0;
    // Every way out leaves the band in a final state (3 or 4) and marks it
    // ended; an error is kept for the user-interface thread to report.
    try {
        ok = IterateFreq(index);
    } catch (const CTRELVACalc::BandStopped&) {
        ok = 0;
    } catch (const calc::SolveInterrupted&) {
        ok = 0;
    } catch (const calc::NoEnergyError& e) {
        band.error = e.what();
        caseEnded_.store(true);
        ok = 0;
    } catch (const std::exception& e) {
        band.error = e.what();
        ok = 0;
    } catch (...) {
        band.error = "unknown error in the band's worker";
        ok = 0;
    }
    if (!ok) band.state.store(CTRELVACalcFreq::kFailed);
    band.exitCode = ok ? 0 : 1;
    stopToken_ = nullptr;
    band.ended.store(true);
}

bool CTRELVACalc::StopRequested() const
{
    return (stopToken_ && stopToken_->stop_requested()) || caseEnded_.load() ||
           (progress && progress->IsCancelRequested());
}

void CTRELVACalc::TerminateThreads()
{
    for (auto& band : bands) band->TerminateWorker();
}

void CTRELVACalc::Cleanup()
{
    if (servers_) {
        servers_->ReleaseManagers(0);
        sources.clear();
    }
}

// The message of a band that no state it can reach gives energy: where (the
// band, the seat's model, the input power, the target cavity, as the user
// knows them), the column of the solve matrix that no longer dissipates, and
// what the user can change.
std::string CTRELVACalc::NoEnergyMessage(const CTRELVACalcFreq& band) const
{
    const calc::NoEnergyCause& cause = *band.noEnergyCause;
    std::string seat;
    if (const CHBXProjectGroup* group = project->GetHbxProjectGroup();
        group && band.noEnergyModel >= 0 && band.noEnergyModel < group->GetChildCount())
        if (const auto* hbx = dynamic_cast<const CHBXProject*>(group->GetChild(band.noEnergyModel)))
            seat = hbx->GetSeatLocationName();
    if (seat.empty()) seat = cause.seat;
    const std::string frequency = calc::CFormat("%g", band.frequency);
    const std::string ratio = std::isfinite(cause.ratio) ? calc::CFormat("%.3g %%", 100.0 * cause.ratio) : "-inf";
    if (cause.subsystem.empty()) {
        const resources::FormatArg args[] = {frequency, seat, cause.input, cause.cavity};
        return resources::FormatText(Services().LanguageString(IDS_NO_ENERGY), args);
    }
    if (cause.lossMatrixDissipates) {
        const resources::FormatArg args[] = {frequency, seat,         cause.input, cause.cavity,
                                             cause.subsystem, cause.source, ratio,   cause.subsystem};
        return resources::FormatText(Services().LanguageString(IDS_NO_ENERGY_GLOBAL_CLF), args);
    }
    const resources::FormatArg args[] = {frequency, seat, cause.input, cause.cavity, cause.subsystem, ratio,
                                         cause.subsystem};
    return resources::FormatText(Services().LanguageString(IDS_NO_ENERGY_LOSS_MATRIX), args);
}

// --- band log ------------------------------------------------------------------

std::string CTRELVACalc::GetBandLogPath(int index) const
{
    const CProcess* current = processes[PROC_CURRENT];
    return logDirectory_ + calc::CFormat("/[%d]%gHz.log", current ? current->GetNumber() : 0,
                                         bands[static_cast<std::size_t>(index)]->frequency);
}

std::string CTRELVACalc::FormatBandLog(int index) const
{
    const CTRELVACalcFreq& band = *bands[static_cast<std::size_t>(index)];
    std::string text = "ITN.\tTIME\tERR.^2\tMod(dB)\t\tPARTS\tCAVITY\n";
    auto name = [](const auto* record) { return record ? record->name : std::string(); };
    int number = 0;
    for (const CTRELVACalcFreq::LOG& rec : band.log) {
        std::tm local{};
        localtime_r(&rec.time, &local);
        char time[16] = {};
        std::strftime(time, sizeof time, "%H:%M:%S", &local);
        const std::string part = name(project->GetPart(rec.part));
        ++number;
        switch (rec.kind) {
        case 1:
        case 3:
            text += calc::CFormat("%03d\t%s\t%g\t%.1f\t(AC)\t%s\t%s\n", number, time, rec.error, rec.step,
                                  part.c_str(), name(project->GetCavity(rec.cavity)).c_str());
            break;
        case 4:
        case 5: {
            const TAG_LEAK* leak = project->GetLeak(rec.leak);
            const std::string leakName = leak ? GetLeakDisplayName(*leak, project) : std::string();
            text += calc::CFormat("%03d\t%s\t%g\t%.1f\t(Leak)\t%s\t%s\n", number, time, rec.error, rec.step,
                                  part.c_str(), leakName.c_str());
            break;
        }
        case 6:
        case 9:
            text += calc::CFormat("%03d\t%s\t%g\t%.1f\t(ST_TL)\t%s\t%s\n", number, time, rec.error, rec.step,
                                  part.c_str(), name(project->GetPlate(rec.subsystem)).c_str());
            break;
        case 7:
        case 10:
            text += calc::CFormat("%03d\t%s\t%g\t%.1f\t(Source)\t%s\n", number, time, rec.error, rec.step,
                                  name(project->GetPlate(rec.subsystem)).c_str());
            break;
        case 8:
        case 11:
            text += calc::CFormat("%03d\t%s\t%g\t%.1f\t(Panel)\t%s\n", number, time, rec.error, rec.step,
                                  part.c_str());
            break;
        default:
            text += calc::CFormat("%03d\t%s\t%g\t%.1f\t(TL)\t%s\n", number, time, rec.error, rec.step, part.c_str());
            break;
        }
    }
    return text;
}

void CTRELVACalc::WriteBandLog(int index)
{
    // A log that cannot be written is skipped: it is never read by the
    // program, and the band's results do not depend on it.
    try {
        sys::WriteWholeFile(GetBandLogPath(index), FormatBandLog(index));
    } catch (const sys::FileWriteError&) {
    }
}
