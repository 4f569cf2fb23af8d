#pragma once

#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/ConsoleScreen.h"

#include <QList>

class QLabel;
class QVBoxLayout;

namespace tellwick {

class AuditRow;
class CapsuleButton;
class GlassCard;

// The setup audit as it runs: one row per check, the headline, and "Back"
// after a failed audit.
class AuditView : public ConsoleScreen {
    Q_OBJECT
public:
    explicit AuditView(AppModel& model, QWidget* parent = nullptr);

    QLabel* headline() const { return m_headline; }
    GlassCard* checksCard() const { return m_card; }
    const QList<AuditRow*>& rows() const { return m_rows; }
    CapsuleButton* backButton() const { return m_back; }

private:
    void refresh(AppModel::Field field);
    void syncRows();

    AppModel& m_model;
    QLabel* m_headline;
    GlassCard* m_card;
    QVBoxLayout* m_rowsLayout;
    QList<AuditRow*> m_rows;
    CapsuleButton* m_back;
};

} // namespace tellwick
