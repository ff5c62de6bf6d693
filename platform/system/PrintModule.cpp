// The print module, qbv-print.so: the print dialog and the printers of Qt PrintSupport. Loaded
// with the first print; it uses nothing of the reader but the interface of PrintModule.h.
#include "platform/system/PrintModule.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

class TModule : public TPrintModule {
public:
    std::unique_ptr<QPagedPaintDevice> ChoosePrinter(QWidget* Owner) override {
        auto Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog Dialog(Printer.get(), Owner);
        if (Dialog.exec() != QDialog::Accepted) return nullptr;
        return Printer;
    }

    std::unique_ptr<QPagedPaintDevice> PdfPrinter(const QString& Path) override {
        auto Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Printer->setOutputFormat(QPrinter::PdfFormat);
        Printer->setOutputFileName(Path);
        return Printer;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) void* qbv_print_module_1() {
    static TModule Module;
    return static_cast<TPrintModule*>(&Module);
}
