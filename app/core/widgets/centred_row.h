// A row that holds `content` in its middle, as wide as the row allows up to the content's maximum
// width. Stretches beside it centre it, not an alignment in the caller's layout: an aligned item
// is given its preferred size, which cuts the lines of a wrapped text inside it.
#pragma once

#include <QHBoxLayout>
#include <QWidget>

namespace kelmar::core {

inline QWidget *centredRow(QWidget *content, const QString &objectName = {}) {
    auto *row = new QWidget;
    row->setObjectName(objectName);
    auto *centre = new QHBoxLayout(row);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(content, 100);
    centre->addStretch(1);
    return row;
}

} // namespace kelmar::core
