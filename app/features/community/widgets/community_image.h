// An image of the community shown from its address: fetched once, decoded at the size it is
// drawn at (on the thread pool, once the widget's size has settled for the turn of the event
// loop), and kept in a process-wide cache bounded in bytes, so that scrolling a long feed
// neither refetches nor holds full-size pictures. Only addresses of the backend's own storage
// are fetched; any other address shows the placeholder.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace kelmar::community {

class CommunityImage final : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Cover, Contain };
    static constexpr qint64 cacheBytes = 96LL * 1024 * 1024;

    explicit CommunityImage(QWidget *parent = nullptr);

    void setSource(const std::optional<QString> &url);
    void setFit(Fit fit) { m_fit = fit; }
    void setRadius(int radius) { m_radius = radius; }
    void setCircle(bool circle) { m_circle = circle; }
    // What shows while the picture loads or when it cannot; unset, a faint fill of the theme.
    void setPlaceholder(const QColor &colour) { m_placeholder = colour; }

    const std::optional<QString> &source() const { return m_url; }
    bool hasImage() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }

    // Whether `url` points into the backend's own storage.
    static bool isOwnStorageUrl(const QString &url);
    // Drops every cached picture (tests; the benchmark's cold start).
    static void clearCache();
    static qint64 cachedBytes();

signals:
    void loaded();
    void failedToLoad();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void request();
    void deliver(const QByteArray &bytes, bool ok);
    void present(const QImage &image);

    std::optional<QString> m_url;
    QImage m_image;
    QSize m_decodedFor;
    Fit m_fit = Fit::Cover;
    int m_radius = 0;
    bool m_circle = false;
    bool m_failed = false;
    bool m_requestQueued = false;
    quint64 m_decoding = 0; // the latest decode started; an older one's picture is dropped
    QSize m_decodingFor;    // the size that decode is for while it runs
    std::optional<QColor> m_placeholder;
};

} // namespace kelmar::community
