#include "common/KovraThread.h"

#include "platform/Clock.h"

namespace tarnex {

void CKovraThread::WaitStarted() const {
    if (m_thread) m_started.Wait(1000);
}

bool CKovraThread::Stop(DWORD timeoutMs) {
    m_stop.Set();
    const Deadline deadline(timeoutMs);
    if (m_thread) m_exited.Wait(timeoutMs);
    // The worker may still be unwinding after it has set the event.
    const bool ended = m_thread.Join(deadline.Remaining());

    m_thread.Close();
    for (Event* event : {&m_started, &m_exited, &m_stop}) {
        if (ended) {
            event->Close();
        } else {
            event->Detach();
        }
    }
    return ended;
}

}  // namespace tarnex
