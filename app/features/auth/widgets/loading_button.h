// The action button of the pre-login forms: full width, filled violet; while its request runs
// it is disabled and shows a small white progress ring (with an optional text) in place of
// its label.
#pragma once

#include <QPushButton>

class QLabel;

namespace kelmar::auth {

class ProgressRing;

class LoadingButton : public QPushButton {
    Q_OBJECT
public:
    LoadingButton(const QString &objectName, const QString &label, QWidget *parent = nullptr);

    void setLoading(bool loading, const QString &loadingText = {});
    bool isLoading() const { return m_loading; }
    QString label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBusy();

    QString m_label;
    bool m_loading = false;
    QWidget *m_busy = nullptr;
    ProgressRing *m_ring = nullptr;
    QLabel *m_busyText = nullptr;
};

} // namespace kelmar::auth
