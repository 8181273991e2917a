/*
 * Owns one worker thread whose handle stays joinable after Run returns, so Start refuses a second
 * run until Join or StopThread has collected the first.
 */
#include "application/GameThread.h"

GameThread::~GameThread() { StopThread(); }

bool GameThread::Start() {
    if (m_thread.joinable()) return false;
    m_bRunning = 1;
    m_bStopRequested = 0;
    m_thread = std::thread([this] {
        m_nResult = Run();
        m_bRunning = 0;
    });
    return true;
}

void GameThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void GameThread::StopThread() {
    if (!m_thread.joinable()) return;
    m_bStopRequested = 1;
    m_thread.join();
    m_bRunning = 0;
}
