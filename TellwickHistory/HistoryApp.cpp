#include "TellwickHistory/HistoryApp.h"

#include "TellwickHistory/HistoryView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace history {

HistoryApp::HistoryApp(QStringList arguments, QObject* parent)
    : QObject(parent)
    , m_model(HistoryPaths(std::move(arguments)))
{
}

HistoryApp::~HistoryApp()
{
    delete m_window;
}

void HistoryApp::start()
{
    m_model.refresh();
    // Closable and resizable; no minimise button.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                            | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    window->setWindowTitle(QStringLiteral("Tellwick"));
    m_view = new HistoryView(m_model, window);
    auto* content = new QVBoxLayout(window);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_view);
    window->resize(420, 520);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    m_window = window;
}

} // namespace history
