#!/bin/sh
# Stands in for the game: each start appends a line to game-started.txt in the working directory.
echo started >>game-started.txt
