// The platform's blog ("Learning Lab") inside the application, in the embedded web view. Opened
// from the dashboards' sidebars and quick actions with `LearningLabPage::open`. When the web
// view cannot start, the page says what is missing instead.
#pragma once

#include "core/widgets/embedded_site_page.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace kelmar {

class LearningLabPage final : public core::EmbeddedSitePage {
    Q_OBJECT
public:
    static const QString runtimeMissingText;

    // Pushes the page on the navigator holding `context` and completes when it is popped; does
    // nothing when `context` is gone or in no navigator.
    static QCoro::Task<> open(QPointer<QWidget> context);

    // The blog of the configured public web site (KELMAR_SITE_URL or the config file).
    static QUrl blogUrl();

    explicit LearningLabPage(QWidget *parent = nullptr);
};

} // namespace kelmar
