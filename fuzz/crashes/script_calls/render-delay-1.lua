-- Drawing put off for as many frames as an int holds; the next input plays a movie, which must end with the new game
RenderDelay(1e9)
