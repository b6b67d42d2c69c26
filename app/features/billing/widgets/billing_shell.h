// The page frame of the billing pages (and of the recovery center and the support page): a
// transparent title bar with an optional back arrow, the title with its subtitle, the actions at
// the right, and the body below. The bar is more compact under 720 logical pixels.
#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace kelmar {

class BillingShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactWidth = 720;

    BillingShell(const QString &title, const QString &subtitle, QList<QWidget *> actions,
                 std::function<void()> onBack = {}, bool showBack = true, int titleSpacing = 24,
                 QWidget *parent = nullptr);

    // Replaces the body (the old one is deleted).
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }

private:
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
};

} // namespace kelmar
