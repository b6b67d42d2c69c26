// The class name of a page without its namespace: what a person-level test compares when it
// asks which screen is on top (object names are the pages' own business).
#pragma once

#include <QMetaObject>
#include <QString>
#include <QWidget>

namespace kelmar::test {

inline QString pageClassName(const QWidget *page)
{
    if (!page)
        return {};
    const QString name = QString::fromLatin1(page->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

} // namespace kelmar::test
