#pragma once

#include <QWidget>

namespace tellwick {

// The live floor card's round icon: radio waves from a dot while the floor
// is quiet, a sound wave that lights up from one side to the other while the
// sample sentence is spoken.
class FloorIcon : public QWidget {
    Q_OBJECT
public:
    explicit FloorIcon(QWidget* parent = nullptr);

    void setSpeaking(bool speaking);
    bool speaking() const { return m_speaking; }
    QString symbol() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_speaking = false;
};

} // namespace tellwick
