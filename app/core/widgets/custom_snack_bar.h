// The shared success message shown after a save: a floating, outlined snack bar with a green
// check and the message, queued on the navigator of the calling screen for three seconds.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>

namespace kelmar {

class CustomSnackBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds successDuration{3000};
    static const QColor successGreen; // #10B981

    // Queues the success snack bar on the navigator that holds `context`. Does nothing when
    // `context` is in no navigator.
    static void showSuccess(QWidget *context, const QString &message);

    // How long a success snack bar stays; tests shorten it.
    static std::chrono::milliseconds displayDuration();
    static void setDisplayDuration(std::chrono::milliseconds duration);

    explicit CustomSnackBar(const QString &message, QWidget *parent = nullptr);

    QString message() const;
    QColor backgroundColor() const;
    QColor outlineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_message;
};

} // namespace kelmar
