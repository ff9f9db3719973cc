/*
 * Supplies a fixed page of Pascal-style declarations with Chinese comments. The lines sit in a
 * constant table, are decoded one by one and joined into a single string, so each call returns the
 * same text.
 */
#include "editor/DecoyText.h"

#include <QStringList>

namespace Editor
{
QString DecoyText()
{
    // The entries are decoded as UTF-8, so the compiler must emit these literals in that encoding.
    // An empty entry becomes a blank line.
    static const char* const kLines[] = {
        "{ 驱动器 }",
        "",
        "//判断驱动器是否准备就绪，参数为盘符，如 'C'",
        "function DiskReady(Drive: Char): Boolean;",
        "",
        "{ 快捷方式 }",
        "",
        "{",
        "  创建快捷方式文件",
        "  FileName   : 快捷方式所指向的文件全路径",
        "  Arguments  : 运行时的命令行参数，可以为空",
        "  WorkDir    : 起始位置，为空时取文件所在目录",
        "  LinkName   : 生成的 .lnk 文件全路径",
        "  Description: 备注，鼠标停留时显示",
        "  调用示例   : CreateShortcut('C:\\Tools\\Calc.exe', '', '', 'D:\\Calc.lnk', '计算器');",
        "}",
        "function CreateShortcut(const FileName, Arguments, WorkDir, LinkName,",
        "  Description: string): Boolean;",
        "",
        "//把热键值转换为文字，如 Ctrl+Alt+F5",
        "function HotKeyToText(HotKey: Word): string;",
        "",
        "{ 服务 }",
        "",
        "//启动系统服务，成功返回 True",
        "function StartService(const MachineName, ServiceName: string): Boolean;",
        "//停止系统服务，成功返回 True",
        "function StopService(const MachineName, ServiceName: string): Boolean;",
        "",
        "{ 取得系统信息 }",
        "",
        "//取得 Windows 目录",
        "function GetWindowsDir: string;",
        "//取得临时文件目录",
        "function GetTempDir: string;",
        "//取得系统目录，结尾不带反斜杠，",
    };
    QStringList lines;
    for (const char* l : kLines)
        lines << QString::fromUtf8(l);
    // The separator goes between lines only: 36 entries give 35 line ends and none after the last.
    return lines.join(QStringLiteral("\r\n"));
}
} // namespace Editor
