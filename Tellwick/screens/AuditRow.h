#pragma once

#include "Tellwick/voice/AuditLine.h"

#include <QWidget>

class QLabel;

namespace tellwick {

// The round mark of an audit line: a spinner while pending, a mint tick when
// passed, a red cross when failed.
class StatusMark : public QWidget {
    Q_OBJECT
public:
    explicit StatusMark(QWidget* parent = nullptr);

    void setOk(std::optional<bool> ok);
    std::optional<bool> ok() const { return m_ok; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<bool> m_ok;
};

// One line of the audit: its mark, its label and, once decided, the detail.
class AuditRow : public QWidget {
    Q_OBJECT
public:
    explicit AuditRow(const AuditLine& line, QWidget* parent = nullptr);

    void setLine(const AuditLine& line);
    const AuditLine& line() const { return m_line; }
    StatusMark* mark() const { return m_mark; }
    QLabel* detailLabel() const { return m_detail; }

private:
    AuditLine m_line;
    StatusMark* m_mark;
    QLabel* m_label;
    QLabel* m_detail;
};

} // namespace tellwick
