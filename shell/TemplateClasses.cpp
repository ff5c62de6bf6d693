// Registration of the template class set.
#include "shell/TemplateClasses.h"

#include "navigation/QBPagecontrol.h"
#include "navigation/QBTreeView.h"
#include "platform/Buttons.h"
#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/ImgList.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#if QBV_HAVE_FRAMEVIEWER
#include "platform/FramView.h"
#endif

void RegisterTemplateClasses() {
    RegisterClasses({
#if QBV_HAVE_FRAMEVIEWER
        &TFrameViewer::StaticClassInfo(),
#endif
            &TQBPagecontrol::StaticClassInfo(), &TStatusBar::StaticClassInfo(),
            &TImageList::StaticClassInfo(), &TQBTreeView::StaticClassInfo(),
            &TListBox::StaticClassInfo(), &TMainMenu::StaticClassInfo(),
            &TPopupMenu::StaticClassInfo(), &TQBPanel::StaticClassInfo(),
            &TRadioGroup::StaticClassInfo(), &TCheckBox::StaticClassInfo(),
            &TLabel::StaticClassInfo(), &TButton::StaticClassInfo(),
            &TSpeedButton::StaticClassInfo(), &TImage::StaticClassInfo(),
            &TShape::StaticClassInfo(), &TBevel::StaticClassInfo(), &TSplitter::StaticClassInfo(),
    });
    // The menu layer's own class: the children of menus.
    RegisterClass(TMenuItem::StaticClassInfo());
}
