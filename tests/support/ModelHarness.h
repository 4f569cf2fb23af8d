#pragma once

#include "Tellwick/core/AppContext.h"
#include "Tellwick/core/AppModel.h"
#include "support/RecordingDesktop.h"
#include "support/TestHome.h"

#include <QList>

#include <memory>

namespace testing {

// A console model in a scratch home, with a fixed clock, counted clicks,
// recording desktop services and short time-outs.
class ModelHarness {
public:
    ModelHarness();

    tellwick::AppContext context();
    // Creates the model from the context (call after preparing the home).
    tellwick::AppModel& model();
    // Fires each timer the model has running, once, as if its interval had
    // just passed: what a tick does, or does not do, is then seen at once
    // instead of after waiting for the clock.
    void stepTimers();

    // The fields that changed, in order, since the model was made.
    QList<tellwick::AppModel::Field> changes;

    TestHome home;
    RecordingDesktop desktop;
    int clicks = 0;
    QDateTime now;
    QString version = QStringLiteral("1.2.3");
    std::optional<QString> tokensUrl;
    tellwick::CommandTimeouts timeouts;
    bool withResources = true;
    // What the desktop is said to have for installing packages.
    bool packageInstaller = true;

private:
    std::unique_ptr<tellwick::AppModel> m_model;
};

} // namespace testing
