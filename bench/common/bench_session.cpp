/*
 * Prepares a benchmark's surroundings and supplies its test data. A DemoClient builds its client
 * from a started backend's address and key, installs it as the shared instance and keeps the demo
 * password for signIn(). The backend therefore has to be started first.
 */
#include "bench_session.h"

#include "core/backend/memory_secret_store.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace kelmar::bench {

int runsArgument(int argc, char **argv, int fallback) {
    // The first `--runs` with a value wins; text that is no number counts as 0 and gives 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

core::BackendConfig demoConfig(const support::DemoBackend &backend) {
    core::BackendConfig config;
    config.url = QUrl(backend.info().value("url").toString());
    config.publishableKey = backend.info().value("anon_key").toString();
    return config;
}

DemoClient::DemoClient(const support::DemoBackend &backend)
    : m_client(demoConfig(backend), std::make_shared<core::MemorySecretStore>(), &m_http)
    , m_password(backend.password()) {
    core::BackendClient::setInstance(&m_client);
}

DemoClient::~DemoClient() {
    // Clears the shared instance only if it is still this client, so one installed later stays.
    if (core::BackendClient::hasInstance() && &core::BackendClient::instance() == &m_client)
        core::BackendClient::setInstance(nullptr);
}

void DemoClient::signIn(const QString &email) {
    QCoro::waitFor(m_client.auth().signInWithPassword(email, m_password));
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kB.
    return double(usage.ru_maxrss) / 1024.0;
}

QByteArray jpegPicture(QSize size, const QColor &fill, const QRect &ellipse) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawEllipse(ellipse);
    // Painting must end before the image is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

} // namespace kelmar::bench
