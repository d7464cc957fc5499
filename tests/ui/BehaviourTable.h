#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QtGlobal>

namespace quarnel::testing {

// The behaviour suite's table (tests/behaviour/scenarios.json); tests read the window's messages
// and its Tab order from it rather than keep copies of their own.
inline QJsonObject BehaviourTable() {
    QFile f(QStringLiteral(QUARNEL_SCENARIOS));
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", QUARNEL_SCENARIOS);
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) qFatal("%s is no JSON object", QUARNEL_SCENARIOS);
    return doc.object();
}

// One of the table's `texts` ("deviceLost", "askReplace" …).
inline QString TableText(const char* name) {
    const QJsonValue v = BehaviourTable().value(QLatin1String("texts")).toObject().value(QLatin1String(name));
    if (!v.isString()) qFatal("the behaviour table has no text %s", name);
    return v.toString();
}

inline QStringList TableTabOrder() {
    QStringList order;
    for (const QJsonValue& v : BehaviourTable().value(QLatin1String("tabOrder")).toArray())
        order << v.toString();
    return order;
}

}  // namespace quarnel::testing
