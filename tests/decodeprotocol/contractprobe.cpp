// Built by the contract_sees_no_window test, never by the program: a file of the contract
// that reaches for a piece box.
#include "decodeprotocol/protocol.h"
#include "widgets/piecebox.h"

int probe()
{
    return widgets::PieceBox(0).index();
}
