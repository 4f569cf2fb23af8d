#pragma once

#include "TellwickHistory/HistoryModel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace history {

class HistoryView;

// The viewer as an application: its model and its one window, which quits
// the program when it closes.
class HistoryApp : public QObject {
    Q_OBJECT
public:
    explicit HistoryApp(QStringList arguments, QObject* parent = nullptr);
    ~HistoryApp() override;

    // Loads the history, opens the window (420 by 520, centred) and brings it
    // to the front.
    void start();

    HistoryModel& model() { return m_model; }
    QWidget* window() const { return m_window; }
    HistoryView* view() const { return m_view; }

private:
    HistoryModel m_model;
    QPointer<QWidget> m_window;
    HistoryView* m_view = nullptr;
};

} // namespace history
