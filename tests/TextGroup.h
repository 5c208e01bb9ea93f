// One group of a design written as text: rows of numbers separated by blanks, rows separated by
// '|' or a new line, '.' for an empty cell. "1 2 .|. 4 3" is a 3 x 2 grid.
#pragma once

#include "design/DesignModel.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct TTextGroup {
    int Width = 0;
    int Height = 0;
    std::unique_ptr<TGroupBlock> Block;
};

inline TTextGroup ParseTextGroup(const std::string& text)
{
    TTextGroup group;
    group.Block = std::make_unique<TGroupBlock>();
    std::memset(group.Block.get(), 0, sizeof(TGroupBlock));
    std::string rows = text;
    for (char& ch : rows) {
        if (ch == '|')
            ch = '\n';
    }
    std::istringstream lines(rows);
    std::string line;
    std::vector<std::vector<int>> cells;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<int> row;
        std::string word;
        while (words >> word)
            row.push_back(word == "." ? 0 : std::stoi(word));
        if (!row.empty())
            cells.push_back(row);
    }
    group.Height = static_cast<int>(cells.size());
    group.Width = cells.empty() ? 0 : static_cast<int>(cells[0].size());
    for (int r = 0; r < group.Height; ++r) {
        if (static_cast<int>(cells[r].size()) != group.Width)
            throw std::invalid_argument("rows of a text group differ in length: " + text);
        for (int c = 0; c < group.Width; ++c)
            group.Block->Cells[c + r * group.Width] = static_cast<uint16_t>(cells[r][c]);
    }
    return group;
}

// The grid's cells in the form ParseTextGroup reads, rows joined by " | ".
inline std::string GroupText(const TGroupBlock& block, int width, int height)
{
    std::string text;
    for (int r = 0; r < height; ++r) {
        if (r > 0)
            text += " | ";
        for (int c = 0; c < width; ++c) {
            if (c > 0)
                text += ' ';
            const int v = block.Cells[c + r * width];
            text += v == 0 ? std::string(".") : std::to_string(v);
        }
    }
    return text;
}

inline std::string GroupText(const TTextGroup& group)
{
    return GroupText(*group.Block, group.Width, group.Height);
}
