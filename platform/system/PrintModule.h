// What the print module (qbv-print.so: Qt PrintSupport) gives the reader. The module is loaded
// with the first print, so that a start that prints nothing maps none of the printer classes.
#pragma once

#include <QString>
#include <memory>

class QPagedPaintDevice;
class QWidget;

class TPrintModule {
public:
    // The print dialog over Owner: a printer as the user set it up, or none when cancelled.
    virtual std::unique_ptr<QPagedPaintDevice> ChoosePrinter(QWidget* Owner) = 0;
    // A printer that writes a PDF file to Path, as the dialog's printing to a file does.
    virtual std::unique_ptr<QPagedPaintDevice> PdfPrinter(const QString& Path) = 0;

protected:
    ~TPrintModule() = default;
};

inline constexpr char PrintModuleFile[] = "qbv-print.so";
inline constexpr char PrintModuleEntry[] = "qbv_print_module_1";

// The module, loaded on the first call; null after one "qbv: ..." line through the effects when
// it cannot be had, and from then on without a word.
TPrintModule* PrintModule();
