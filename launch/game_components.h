// Registers every script of the game with the scene loader, by the names scene files use.
#pragma once

void RegisterGameComponents();
