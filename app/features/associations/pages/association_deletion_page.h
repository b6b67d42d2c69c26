// The administrator's road out of the association, one card at a time: offer a pause instead,
// ask for the main reason, offer a copy of the records, then permanent deletion behind the
// exact association name. A pause or a deletion ends signed out on the public landing page.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar {

class AssociationDeletionPage : public QWidget {
    Q_OBJECT
public:
    enum class ClosureStage { pause, reason, exportData, confirmation };
    static constexpr std::chrono::milliseconds stageFade{220};

    static const QStringList &reasonLabels();
    // The code sent for a reason label.
    static QString reasonCode(const QString &label);
    // "A long US date": January 7, 2027.
    static QString formatReviewDate(const QDateTime &date);

    explicit AssociationDeletionPage(QString name, QWidget *parent = nullptr);

    // The trimmed name, or "your association".
    QString associationName() const;
    ClosureStage stage() const { return m_stage; }
    void goTo(ClosureStage stage);

    // Exposed for tests: the state the page keeps.
    std::optional<QString> selectedReason() const { return m_selectedReason; }
    void selectReason(const QString &label);
    bool canContinueFromReason() const;
    bool isDeleting() const { return m_deleting; }
    bool isPausing() const { return m_pausing; }
    bool isExporting() const { return m_exporting; }

private:
    void rebuild();
    QWidget *buildStage();
    QWidget *closureFrame(const QString &icon, const QString &title, const QString &subtitle,
                          QWidget *body, QWidget *footer);
    QWidget *stageFooter(const QString &primaryLabel, bool primaryEnabled, bool primaryIsSafe,
                         std::function<void()> onPrimary, bool withBack,
                         std::function<void()> onBack, bool withStay);
    QWidget *pauseStage();
    QWidget *reasonStage();
    QWidget *exportStage();
    QWidget *confirmationStage();
    void leave();
    void showMessage(const QString &text);

    QCoro::Task<> confirmPause();
    QCoro::Task<> pauseAssociation();
    QCoro::Task<> signOutAfterPause();
    QCoro::Task<> exportData();
    QCoro::Task<> deleteAssociation();

    QString m_associationName;
    ClosureStage m_stage = ClosureStage::pause;
    std::optional<QString> m_selectedReason;
    bool m_deleting = false;
    bool m_pausing = false;
    bool m_exporting = false;
    QPlainTextEdit *m_otherReason = nullptr;
    QLineEdit *m_confirmation = nullptr;
    QPointer<QPushButton> m_deleteButton;
    QPointer<QPushButton> m_reasonContinue;
    QVBoxLayout *m_cardHolder = nullptr;
    QPointer<QWidget> m_card;
};

} // namespace kelmar
