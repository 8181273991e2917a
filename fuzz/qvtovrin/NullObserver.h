#pragma once
// An observer that only reads the reply texts it is given.
#include "Online/QVTovrinComponent.h"

class NullObserver : public QVTovrinObserver {
public:
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int, const char* data, int length) override {
        for (int i = 0; i < length; ++i) sum += static_cast<unsigned char>(data[i]);
    }
    void OnRequestFailure(int, int) override {}
    unsigned sum = 0;
};
