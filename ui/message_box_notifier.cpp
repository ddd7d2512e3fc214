#include "message_box_notifier.h"

#include <windows.h>

void MessageBoxNotifier::Show(const Notice& notice) {
    const UINT icon = notice.icon == NoticeIcon::Exclamation ? MB_ICONEXCLAMATION : MB_ICONINFORMATION;
    MessageBoxA(nullptr, notice.text, notice.caption, MB_OK | icon);
}
