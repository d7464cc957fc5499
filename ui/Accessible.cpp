#include "ui/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace quarnel {

namespace {

QString ValueText(const QWidget* w) {
    const QVariant shown = w->property("valueText");
    if (shown.isValid()) return shown.toString();
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    return {};
}

// The leading number of the text ("440 Hz" -> 440), if it starts with one.
QVariant Number(const QString& text) {
    bool ok = false;
    const int n = text.section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? QVariant(n) : QVariant();
}

class ValueAccessible final : public QAccessibleWidget,
                              public QAccessibleValueInterface,
                              public QAccessibleTextInterface {
public:
    ValueAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::ValueInterface && widget()->property("valueMaximum").isValid())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Shown();
        return QAccessibleWidget::text(t);
    }

    // Read-only value.
    QVariant currentValue() const override { return Number(Shown()); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return widget()->property("valueMaximum"); }
    QVariant minimumValue() const override { return widget()->property("valueMinimum"); }
    QVariant minimumStepSize() const override { return 1; }

    // Read-only text without a caret or selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return Shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    QString Shown() const { return ValueText(widget()); }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || !w->property("readsValue").toBool()) return nullptr;
    return new ValueAccessible(w, qobject_cast<QLabel*>(w) ? QAccessible::StaticText : QAccessible::Grouping);
}

void Announce(QWidget* w, const QString& old, const QString& now) {
    if (old == now) return;
    QAccessibleTextUpdateEvent text(w, 0, old, now);
    QAccessible::updateAccessibility(&text);
    const QVariant n = Number(now);
    if (n.isValid() && w->property("valueMaximum").isValid()) {
        QAccessibleValueChangeEvent value(w, n);
        QAccessible::updateAccessibility(&value);
    }
}

}  // namespace

void InstallAccessibleValues() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void ShowValue(QWidget* w, const QString& text) {
    const QString old = ValueText(w);
    w->setProperty("valueText", text);
    Announce(w, old, text);
}

void AnnounceValue(QWidget* w, const QString& old) {
    Announce(w, old, ValueText(w));
}

}  // namespace quarnel
