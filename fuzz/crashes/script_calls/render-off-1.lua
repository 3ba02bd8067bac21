-- Drawing turned off (a nil onOff); the next input plays a movie, which must end with the new game
RenderEnable(nil)
