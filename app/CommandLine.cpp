#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace quarnel {

namespace {

// Options QGuiApplication, QApplication and the xcb plugin take out of argv, with and
// without a value. They are listed so that they are neither refused nor misread here.
const char* const kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "style", "stylesheet", "qmljsdebugger", "display", "name", "visual",
    "geometry", "title", "icon",
};
const char* const kQtFlags[] = {"reverse", "widgetcount", "testability", "nograb", "dograb"};

QString Help() {
    return QStringLiteral(
        "使い方: quarnel [オプション]\n"
        "正弦波発信器　Quarnel: 正弦波の音を鳴らし、その波形を描き、WAVE ファイルに保存します。\n"
        "\n"
        "オプション:\n"
        "  -h, --help     この使い方を表示して終わります\n"
        "  -v, --version  バージョンを表示して終わります\n"
        "\n"
        "Qt の標準オプション（-platform、-style など）も使えます。詳しくは man quarnel。\n");
}

QString Refusal(const QString& problem) {
    return QStringLiteral("quarnel: ") + problem + QStringLiteral("\n使い方は「quarnel --help」で確かめてください。\n");
}

// "--name=value" and "-name" both name "name".
QString BareName(const QString& argument) {
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1).section(u'=', 0, 0);
}

// The argument as typed that names the option, without any "=value".
QString Spelling(const QStringList& arguments, const QString& name) {
    for (const QString& a : arguments.mid(1))
        if (a.startsWith(u'-') && BareName(a) == name) return a.section(u'=', 0, 0);
    return QStringLiteral("-") + name;
}

}  // namespace

CommandLineOutcome ReadCommandLine(const QStringList& arguments, const QString& version) {
    QCommandLineParser parser;
    // Qt's own options are words after one dash ("-platform"); never read them as "-p -l ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption showVersion({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(showVersion);
    QStringList valued;
    for (const char* name : kQtOptionsWithValue) {
        valued << QLatin1String(name);
        parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
    }
    for (const char* name : kQtFlags) parser.addOption(QCommandLineOption(QLatin1String(name)));

    auto refuse = [](const QString& problem) { return CommandLineOutcome{false, 2, {}, Refusal(problem)}; };
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(QStringLiteral("不明なオプション「%1」です。").arg(Spelling(arguments, unknown.first())));
        // The parser's other complaints: a value missing after the last option, or one given
        // to an option that takes none.
        const QString last = arguments.size() > 1 ? arguments.last() : QString();
        if (last.startsWith(u'-') && valued.contains(BareName(last)))
            return refuse(QStringLiteral("オプション「%1」の後に値を書いてください。").arg(last));
        for (const QString& a : arguments.mid(1))
            if (a.startsWith(u'-') && a.contains(u'=') && !valued.contains(BareName(a)))
                return refuse(QStringLiteral("オプション「%1」は値をとりません。").arg(a.section(u'=', 0, 0)));
        return refuse(QStringLiteral("オプションを読めません。"));
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("余分な引数「%1」があります（quarnel はオプションのほかに引数をとりません）。")
                          .arg(parser.positionalArguments().first()));
    if (parser.isSet(help)) return {false, 0, Help(), {}};
    if (parser.isSet(showVersion)) return {false, 0, QStringLiteral("quarnel ") + version + u'\n', {}};
    return {};
}

}  // namespace quarnel
