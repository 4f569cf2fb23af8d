#pragma once

#include "Tellwick/core/AppContext.h"
#include "Tellwick/voice/AuditLine.h"
#include "Tellwick/common/UserFiles.h"
#include "platform/SpendSnapshot.h"
#include "Tellwick/voice/SupervisorLauncher.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QTimer;

namespace tellwick {

class SpendMeter;
struct FloorStatus;

// The console's one observable model. Screens read its fields and call its
// operations; everything the console does to the outside world is one of
// these operations. Every write of a published field emits changed(), whether
// or not the value changed. Fields live on the main thread only: slow work
// runs on worker threads and hands its result back to the main thread, where
// it is dropped if the model is gone.
class AppModel : public QObject {
    Q_OBJECT
public:
    enum class Stage { Onboarding, Auditing, Revealed, WhatsNew };
    Q_ENUM(Stage)
    enum class HomeTab { Spend, Console };
    Q_ENUM(HomeTab)
    // The published fields, in declaration order.
    enum class Field {
        Stage,
        Lines,
        Passed,
        Auditing,
        FloorLine,
        Online,
        Present,
        Hushed,
        Speaking,
        HistoryLine,
        UpdateLine,
        UpdateAvailable,
        UpdateVersionAvailable,
        Updating,
        UpdateInstallCommand,
        HomeTab,
        Spend,
        SpendReady,
        Clock,
        Autostart,
    };
    Q_ENUM(Field)

    explicit AppModel(AppContext context, QObject* parent = nullptr);
    ~AppModel() override;

    // Published fields.
    Stage stage() const { return m_stage; }
    const QList<AuditLine>& lines() const { return m_lines; }
    bool passed() const { return m_passed; }
    bool auditing() const { return m_auditing; }
    const QString& floorLine() const { return m_floorLine; }
    bool online() const { return m_online; }
    const QStringList& present() const { return m_present; }
    bool hushed() const { return m_hushed; }
    bool speaking() const { return m_speaking; }
    const QString& historyLine() const { return m_historyLine; }
    const QString& updateLine() const { return m_updateLine; }
    bool updateAvailable() const { return m_updateAvailable; }
    const QString& updateVersionAvailable() const { return m_updateVersionAvailable; }
    bool updating() const { return m_updating; }
    // The command that installs the verified package, when the desktop has
    // no installer to open it with; empty otherwise.
    const QString& updateInstallCommand() const { return m_updateInstallCommand; }
    HomeTab homeTab() const { return m_homeTab; }
    const std::optional<SpendSnapshot>& spend() const { return m_spend; }
    bool spendReady() const { return m_spendReady; }
    const QDateTime& clock() const { return m_clock; }
    // The start at login: shown where the package installed its autostart
    // entry; whether it is on for this user; whether the last switch failed.
    bool autostartShown() const { return m_autostartShown; }
    bool autostartEnabled() const { return m_autostartEnabled; }
    bool autostartFailed() const { return m_autostartFailed; }

    // Fixed at creation.
    const QString& version() const { return m_version; }
    const QUrl& spendURL() const;

    // Not published.
    const std::optional<SupervisorLaunch>& supervisor() const { return m_supervisor; }
    bool spendPaused() const { return m_spendPaused; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    bool isSpendMeterRunning() const { return m_spendTimer != nullptr; }
    const UserFiles& files() const { return m_files; }
    SpendMeter* spendMeter() const { return m_meter; }

    // The screens write these two directly: the home tabs switch each other,
    // and the audit screen's back button returns to onboarding.
    void setStage(Stage stage);
    void setHomeTab(HomeTab tab);

    // Start-up, once, when the window's content is first shown: launches the
    // supervisor, starts following the window's visibility, chooses the first
    // stage from the marker files and starts the silent update check.
    void start();
    void launchSupervisor();

    // Live floor status.
    void startPolling();
    void stopPolling();
    void refreshStatus();
    void refreshHistoryLine();
    void speakSample();
    void toggleHush();

    // Setup audit.
    void startAudit();

    // Updates and version markers.
    void checkForUpdatesAtStart();
    void checkForUpdates();
    void downloadUpdate();
    void markOnboarded();
    void recordVersion();
    void finishWhatsNew();
    QString readNotifiedVersion() const;
    void writeNotifiedVersion(const QString& version);
    void postUpdateNotification(const QString& version);

    // Shows the voice history folder in the file manager.
    void revealHistory();

    // Start at login: reads the desktop's autostart again (the user may have
    // changed it in the desktop's settings), or switches it for this user.
    void refreshAutostart();
    void setAutostartEnabled(bool enabled);

    // The click of a user action, for the screens' own buttons.
    void playClick() { m_context.playClick(); }

    // Spend meter.
    void startSpendMeter();
    void stopSpendMeter();
    void fetchSpend();

public slots:
    // The window calls this whenever it becomes visible or hidden (minimised,
    // unmapped). Hidden pauses the meter and the clock; visible again moves
    // the clock to now and asks the meter at once.
    void windowVisibilityChanged(bool visible);

signals:
    void changed(tellwick::AppModel::Field field);

private:
    template <typename T>
    void publish(T& field, T value, Field which);

    void chooseFirstStage();
    void applyStatus(const FloorStatus& status);
    void applyNotice(const QString& version);
    void storeSnapshot(const SpendSnapshot& snapshot);
    QTimer* armTimer(QTimer*& slot, int intervalMs, void (AppModel::*tick)());
    void disarmTimer(QTimer*& slot);
    void pollTick();
    void spendTick();
    void clockTick();
    QString updateScript() const;

    AppContext m_context;
    UserFiles m_files;

    Stage m_stage = Stage::Onboarding;
    QList<AuditLine> m_lines;
    bool m_passed = false;
    bool m_auditing = false;
    QString m_floorLine;
    bool m_online = false;
    QStringList m_present;
    bool m_hushed = false;
    bool m_speaking = false;
    QString m_historyLine;
    QString m_updateLine;
    bool m_updateAvailable = false;
    QString m_updateVersionAvailable;
    bool m_updating = false;
    QString m_updateInstallCommand;
    QString m_version;
    HomeTab m_homeTab = HomeTab::Spend;
    std::optional<SpendSnapshot> m_spend;
    bool m_spendReady = false;
    QDateTime m_clock;
    bool m_autostartShown = false;
    bool m_autostartEnabled = false;
    bool m_autostartFailed = false;

    std::optional<SupervisorLaunch> m_supervisor;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_spendTimer = nullptr;
    QTimer* m_clockTimer = nullptr;
    bool m_spendPaused = false;
    bool m_followsVisibility = false;
    SpendMeter* m_meter = nullptr;
};

} // namespace tellwick
