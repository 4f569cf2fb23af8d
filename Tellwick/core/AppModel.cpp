#include "Tellwick/core/AppModel.h"
#include "Tellwick/common/ToolText.h"

#include "Tellwick/core/CommandRunner.h"
#include "Tellwick/spend/SpendMeter.h"
#include "Tellwick/updates/UpdateOutput.h"
#include "Tellwick/updates/UpdateTexts.h"
#include "Tellwick/voice/FloorStatus.h"
#include "Tellwick/voice/SetupAudit.h"
#include "platform/DesktopServices.h"
#include "platform/MainThread.h"
#include "platform/PackageInstaller.h"
#include "paint/TextClip.h"
#include "platform/SmallFile.h"

#include <QTimer>

namespace tellwick {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

constexpr int kPollIntervalMs = 3000;
constexpr int kSpendIntervalMs = 2500;
constexpr int kClockIntervalMs = 1000;
// A passed audit lets its ticks be seen before the home screens take over.
constexpr int kRevealDelayMs = 900;

struct DownloadResult {
    QString line;
    // The verified file, to open with its default application.
    std::optional<QString> installer;
    // The command that installs it, when nothing on the desktop can.
    QString command;
};

} // namespace

AppModel::AppModel(AppContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_files(m_context.home, m_context.resources)
    , m_floorLine(FloorTexts::starting)
    , m_version(m_context.version.isEmpty() ? QStringLiteral("0.1.0") : m_context.version)
    , m_clock(m_context.now())
    , m_meter(new SpendMeter(SpendMeter::chooseUrl(m_context.tokensUrl), this))
{
    connect(m_meter, &SpendMeter::snapshotArrived, this, &AppModel::storeSnapshot);
    m_autostartShown = m_context.autostart.installed();
    m_autostartEnabled = m_context.autostart.enabled();
}

AppModel::~AppModel() = default;

const QUrl& AppModel::spendURL() const
{
    return m_meter->url();
}

template <typename T>
void AppModel::publish(T& field, T value, Field which)
{
    field = std::move(value);
    emit changed(which);
}

void AppModel::setStage(Stage stage)
{
    publish(m_stage, stage, Field::Stage);
}

void AppModel::setHomeTab(HomeTab tab)
{
    publish(m_homeTab, tab, Field::HomeTab);
}

// Start-up ---------------------------------------------------------------

void AppModel::start()
{
    // A second start would launch a second supervisor; the window starts once.
    if (m_followsVisibility)
        return;
    launchSupervisor();
    m_followsVisibility = true;
    chooseFirstStage();
    checkForUpdatesAtStart();
}

void AppModel::launchSupervisor()
{
    if (auto launched = SupervisorLauncher::launch(m_files))
        m_supervisor = std::move(launched);
}

void AppModel::chooseFirstStage()
{
    if (!platform::pathExists(m_files.onboardedMarker()))
        return;
    const auto last = UserFiles::readMarker(m_files.lastVersionMarker());
    const bool sameBuild = last && last->trimmed() == m_version;
    setStage(sameBuild ? Stage::Revealed : Stage::WhatsNew);
}

void AppModel::windowVisibilityChanged(bool visible)
{
    if (!m_followsVisibility)
        return;
    m_spendPaused = !visible;
    if (visible) {
        publish(m_clock, m_context.now(), Field::Clock);
        fetchSpend();
    }
}

// Timers -----------------------------------------------------------------

QTimer* AppModel::armTimer(QTimer*& slot, int intervalMs, void (AppModel::*tick)())
{
    disarmTimer(slot);
    slot = new QTimer(this);
    slot->setTimerType(Qt::PreciseTimer);
    slot->setInterval(intervalMs);
    connect(slot, &QTimer::timeout, this, tick);
    slot->start();
    return slot;
}

void AppModel::disarmTimer(QTimer*& slot)
{
    delete slot;
    slot = nullptr;
}

void AppModel::pollTick()
{
    refreshStatus();
}

void AppModel::spendTick()
{
    if (!m_spendPaused)
        fetchSpend();
}

void AppModel::clockTick()
{
    if (!m_spendPaused)
        publish(m_clock, m_context.now(), Field::Clock);
}

// Live floor status ---------------------------------------------------------

void AppModel::startPolling()
{
    refreshStatus();
    refreshHistoryLine();
    armTimer(m_pollTimer, kPollIntervalMs, &AppModel::pollTick);
}

void AppModel::stopPolling()
{
    disarmTimer(m_pollTimer);
}

void AppModel::refreshStatus()
{
    const QString tool = locateCli(m_files);
    const auto timeout = m_context.timeouts.status;
    platform::runInBackground(
        this, [tool, timeout] { return parseStatus(runCommand(tool, { QStringLiteral("status") }, timeout)); },
        [](AppModel& model, FloorStatus status) { model.applyStatus(status); });
}

void AppModel::applyStatus(const FloorStatus& status)
{
    publish(m_online, status.online, Field::Online);
    publish(m_floorLine, status.online ? status.floorLine : FloorTexts::stackStarting, Field::FloorLine);
    publish(m_present, status.present, Field::Present);
    publish(m_hushed, status.hushed, Field::Hushed);
}

void AppModel::refreshHistoryLine()
{
    const QString tool = locateCli(m_files);
    const auto timeout = m_context.timeouts.historyShow;
    platform::runInBackground(
        this,
        [tool, timeout] {
            return parseHistorySummary(runCommand(tool, { QStringLiteral("history"), QStringLiteral("show") }, timeout));
        },
        [](AppModel& model, QString summary) { model.publish(model.m_historyLine, std::move(summary), Field::HistoryLine); });
}

void AppModel::speakSample()
{
    m_context.playClick();
    if (m_speaking)
        return;
    publish(m_speaking, true, Field::Speaking);
    const QString tool = locateCli(m_files);
    const auto timeout = m_context.timeouts.say;
    platform::runInBackground(
        this,
        [tool, timeout] {
            runCommand(tool, { QStringLiteral("say"), QStringLiteral("--label"), QStringLiteral("Tellwick"), FloorTexts::sample },
                       timeout);
            return true;
        },
        [](AppModel& model, bool) {
            model.publish(model.m_speaking, false, Field::Speaking);
            model.refreshStatus();
        });
}

void AppModel::toggleHush()
{
    m_context.playClick();
    const QString tool = locateCli(m_files);
    const QString verb = m_hushed ? QStringLiteral("resume") : QStringLiteral("hush");
    const auto timeout = m_context.timeouts.hushOrResume;
    platform::runInBackground(
        this,
        [tool, verb, timeout] {
            runCommand(tool, { verb }, timeout);
            return true;
        },
        [](AppModel& model, bool) { model.refreshStatus(); });
}

// Setup audit ----------------------------------------------------------------

void AppModel::startAudit()
{
    m_context.playClick();
    if (m_auditing)
        return;
    publish(m_auditing, true, Field::Auditing);
    publish(m_passed, false, Field::Passed);
    setStage(Stage::Auditing);
    publish(m_lines, SetupAudit::pendingLines(), Field::Lines);

    const QString tool = locateCli(m_files);
    const QString installRecord = m_files.installRecord();
    const QString skillFile = m_files.skillFile();
    const CommandTimeouts timeouts = m_context.timeouts;
    platform::runInBackground(
        this,
        [tool, installRecord, skillFile, timeouts] {
            const QString check = runCommand(tool, { QStringLiteral("check") }, timeouts.check);
            const QString floorcheck = runCommand(tool, { QStringLiteral("floorcheck") }, timeouts.floorcheck);
            return AuditFacts::fromOutputs(check, floorcheck, platform::pathExists(installRecord),
                                           platform::pathExists(skillFile));
        },
        [](AppModel& model, AuditFacts facts) {
            QList<AuditLine> lines = model.m_lines;
            SetupAudit::decide(lines, facts);
            // The install record is looked at once more now, as the lines land.
            if (!lines.isEmpty())
                lines.first().ok = platform::pathExists(model.m_files.installRecord());
            const bool passed = SetupAudit::passed(lines);
            model.publish(model.m_lines, std::move(lines), Field::Lines);
            model.publish(model.m_passed, passed, Field::Passed);
            model.publish(model.m_auditing, false, Field::Auditing);
            if (passed) {
                model.markOnboarded();
                QTimer::singleShot(kRevealDelayMs, &model, [&model] { model.setStage(Stage::Revealed); });
            }
        });
}

// Updates ----------------------------------------------------------------------

QString AppModel::updateScript() const
{
    return m_files.resource(QStringLiteral("tw_update.py"));
}

void AppModel::checkForUpdatesAtStart()
{
    const QString script = updateScript();
    const QString version = m_version;
    const auto timeout = m_context.timeouts.updateCheck;
    platform::runInBackground(
        this,
        [script, version, timeout]() -> std::optional<QString> {
            if (!platform::pathExists(script))
                return std::nullopt;
            const QString output = runCommand(
                kPython, { script, QStringLiteral("check"), QStringLiteral("--current"), version }, timeout);
            if (classifyUpdateCheck(output) != UpdateCheckOutcome::Available)
                return std::nullopt;
            // Clipped as it arrives: the version is shown in a label and kept
            // in a marker file, both of which hold a short text only.
            return paint::clipForDisplay(extractQuotedValue(output, QStringLiteral("version")).value_or(QString()));
        },
        [](AppModel& model, std::optional<QString> newer) {
            if (!newer)
                return;
            model.publish(model.m_updateAvailable, true, Field::UpdateAvailable);
            model.publish(model.m_updateVersionAvailable, *newer, Field::UpdateVersionAvailable);
            model.applyNotice(*newer);
        });
}

void AppModel::checkForUpdates()
{
    publish(m_updateLine, UpdateTexts::checking, Field::UpdateLine);
    const QString script = updateScript();
    const QString version = m_version;
    const auto timeout = m_context.timeouts.updateCheck;
    platform::runInBackground(
        this,
        [script, version, timeout] {
            if (!platform::pathExists(script))
                return UpdateTexts::checkUnavailable;
            const QString output = runCommand(
                kPython, { script, QStringLiteral("check"), QStringLiteral("--current"), version }, timeout);
            switch (classifyUpdateCheck(output)) {
            case UpdateCheckOutcome::Available:
                return UpdateTexts::available;
            case UpdateCheckOutcome::Latest:
                return UpdateTexts::latest(version);
            case UpdateCheckOutcome::Unreachable:
                break;
            }
            return UpdateTexts::unreachable;
        },
        [](AppModel& model, QString line) { model.publish(model.m_updateLine, std::move(line), Field::UpdateLine); });
}

void AppModel::downloadUpdate()
{
    m_context.playClick();
    if (m_updating)
        return;
    publish(m_updating, true, Field::Updating);
    publish(m_updateLine, UpdateTexts::downloading, Field::UpdateLine);
    publish(m_updateInstallCommand, QString(), Field::UpdateInstallCommand);
    const QString script = updateScript();
    const QString destination = m_files.downloadsFolder();
    const QString version = m_version;
    const auto timeout = m_context.timeouts.updateFetch;
    const auto desktopInstalls = m_context.desktopInstallsPackages;
    platform::runInBackground(
        this,
        [script, destination, version, timeout, desktopInstalls] {
            if (!platform::pathExists(script))
                return DownloadResult { UpdateTexts::downloadUnavailable, std::nullopt, {} };
            const QString output = runCommand(kPython,
                                              { script, QStringLiteral("fetch"), QStringLiteral("--current"), version,
                                                QStringLiteral("--dest"), destination },
                                              timeout);
            auto installer = verifiedUpdatePath(output, platform::pathExists);
            if (!installer)
                return DownloadResult { UpdateTexts::notVerified, std::nullopt, {} };
            // A package opened on a desktop without an installer would go
            // nowhere (or to an archive viewer): the user gets the command
            // that installs it instead.
            if (platform::PackageInstaller::isPackage(*installer) && !(desktopInstalls && desktopInstalls())) {
                const QString command = platform::PackageInstaller::installCommand(*installer);
                return DownloadResult { UpdateTexts::installByHand(command), std::nullopt, command };
            }
            return DownloadResult { UpdateTexts::verified, std::move(installer), {} };
        },
        [](AppModel& model, DownloadResult result) {
            model.publish(model.m_updating, false, Field::Updating);
            model.publish(model.m_updateInstallCommand, result.command, Field::UpdateInstallCommand);
            model.publish(model.m_updateLine, result.line, Field::UpdateLine);
            if (result.installer && model.m_context.desktop)
                model.m_context.desktop->openFile(*result.installer);
        });
}

void AppModel::markOnboarded()
{
    m_files.writeMarker(m_files.onboardedMarker(), QStringLiteral("onboarded"));
    recordVersion();
}

void AppModel::recordVersion()
{
    m_files.writeMarker(m_files.lastVersionMarker(), m_version);
}

void AppModel::finishWhatsNew()
{
    m_context.playClick();
    recordVersion();
    setStage(Stage::Revealed);
}

QString AppModel::readNotifiedVersion() const
{
    return UserFiles::readMarker(m_files.notifiedMarker()).value_or(QString()).trimmed();
}

void AppModel::writeNotifiedVersion(const QString& version)
{
    m_files.writeMarker(m_files.notifiedMarker(), version);
}

void AppModel::applyNotice(const QString& version)
{
    if (readNotifiedVersion() == version.trimmed())
        return;
    postUpdateNotification(version);
    writeNotifiedVersion(version);
}

void AppModel::postUpdateNotification(const QString& version)
{
    if (m_context.desktop)
        m_context.desktop->notify(UpdateTexts::noticeTitle, UpdateTexts::noticeSubtitle, UpdateTexts::noticeMessage(version));
}

void AppModel::revealHistory()
{
    if (m_context.desktop)
        m_context.desktop->showInFileManager(m_files.historyFolder());
}

// Start at login ---------------------------------------------------------------

void AppModel::refreshAutostart()
{
    m_autostartShown = m_context.autostart.installed();
    m_autostartFailed = false;
    publish(m_autostartEnabled, m_context.autostart.enabled(), Field::Autostart);
}

void AppModel::setAutostartEnabled(bool enabled)
{
    m_autostartFailed = !m_context.autostart.setEnabled(enabled);
    m_autostartShown = m_context.autostart.installed();
    publish(m_autostartEnabled, m_context.autostart.enabled(), Field::Autostart);
}

// Spend meter ------------------------------------------------------------------

void AppModel::startSpendMeter()
{
    m_spendPaused = false;
    fetchSpend();
    armTimer(m_spendTimer, kSpendIntervalMs, &AppModel::spendTick);
    armTimer(m_clockTimer, kClockIntervalMs, &AppModel::clockTick);
}

void AppModel::stopSpendMeter()
{
    disarmTimer(m_spendTimer);
    disarmTimer(m_clockTimer);
}

void AppModel::fetchSpend()
{
    m_meter->fetch();
}

void AppModel::storeSnapshot(const SpendSnapshot& snapshot)
{
    publish(m_spend, std::optional<SpendSnapshot>(snapshot), Field::Spend);
    publish(m_spendReady, true, Field::SpendReady);
}

} // namespace tellwick
