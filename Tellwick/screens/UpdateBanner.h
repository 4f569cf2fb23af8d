#pragma once

#include <QWidget>

class QLabel;

namespace tellwick {

class AppModel;
class CapsuleButton;
class CopyButton;

// Shown when a newer build is available: its version, the last update line,
// and "Download"; once a verified package waits for the user to install it by
// hand, "Copy" puts the install command on the clipboard.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(AppModel& model, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* subtitle() const { return m_subtitle; }
    CapsuleButton* downloadButton() const { return m_download; }
    CopyButton* copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_subtitle;
    CopyButton* m_copy;
    CapsuleButton* m_download;
};

} // namespace tellwick
