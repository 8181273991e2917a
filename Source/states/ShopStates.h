#pragma once
// The shop: the entry page with its two offers (screen 37, page 21) and the
// purchase list with its confirmation (screen 38, pages 22 to 24). The shop
// category (1 the first offer, 0 the second, -1 none) and the opened-from-
// the-garage flag live in the menu manager (its saved selection and return
// flag), so the pages below keep them while the purchase state is up.
#include <string>

#include "states/GameState.h"

class GS_UndergroundShop : public GameState {
public:
    const char* GetName() const override { return "GS_UndergroundShop"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    virtual void ChooseFirstOffer();
    virtual void ChooseSecondOffer();
};

class GS_UndergroundShopBuy : public GameState {
public:
    static constexpr int kRowCount = 16;
    static constexpr int kFirstOfferText = 0x4014F;
    static constexpr int kSecondOfferText = 0x40150;
    static constexpr int kConfirmText = 0x40156;
    static constexpr int kMoneyText = 0x40166;

    const char* GetName() const override { return "GS_UndergroundShopBuy"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;

    // The confirmation text of a row for category 0 (out unchanged for
    // another category).
    virtual void Describe(std::string& out, int row, int category);
    virtual void ShowMoney();
    virtual void Buy(int row, int category);
    virtual void ShowCategory(int category);
    virtual void FillList(int category);

    // The amount of an offer text: the decimal integer before its first
    // blank, 0 for an empty or non-numeric start, held within the int's range.
    static int AmountOf(const std::string& text);

    int GetCategory() const { return m_category; }
    int GetSelectedRow() const { return m_selectedRow; }
    const std::string& GetDescription() const { return m_description; }
    const std::string& GetMoneyLabel() const { return m_moneyLabel; }

private:
    // The row's offer text (its first text cell, at most 127 characters).
    std::string RowText(int row) const;

    int m_category = -1;
    int m_selectedRow = -1;
    std::string m_description;
    char m_moneyText[128] = {};
    std::string m_moneyLabel;
};
