; Reads the mouse through int 33h and prints what it saw as hex words, one line each:
; the reset result (AX BX; the program ends there without a driver), then, after a key, every
; call of its event routine (AX BX CX DX SI DI SS), then position and buttons (03h), press
; data of the left button and release data of the right (05h, 06h) and the motion counters
; (0Bh). The horizontal range is 100 to 500.
org 100h
  xor ax, ax
  int 33h
  mov [result], ax
  push bx
  call hex
  pop ax
  call hex
  call newline
  cmp word [result], 0
  je .done
  mov ax, 7
  mov cx, 100
  mov dx, 500
  int 33h
  mov ax, 0Ch                 ; every event to the routine below
  mov cx, 7Fh
  push cs
  pop es
  mov dx, routine
  int 33h
  mov ah, 0                   ; wait for a key; the mouse's events come meanwhile
  int 16h
  mov ax, 0Ch                 ; no more events
  xor cx, cx
  int 33h
  mov si, log
  mov cx, [count]
.entry:
  jcxz .state
  push cx
  mov cx, 7
.word:
  lodsw
  call hex
  loop .word
  call newline
  pop cx
  dec cx
  jmp .entry
.state:
  mov ax, 3
  int 33h
  call three
  mov ax, 5
  mov bx, 0
  int 33h
  call four
  mov ax, 6
  mov bx, 1
  int 33h
  call four
  mov ax, 0Bh
  int 33h
  mov ax, cx
  call hex
  mov ax, dx
  call hex
  call newline
.done:
  mov ax, 4C00h
  int 21h

three:                        ; prints BX CX DX
  mov ax, bx
  call hex
  mov ax, cx
  call hex
  mov ax, dx
  call hex
  jmp newline
four:                         ; prints AX BX CX DX
  call hex
  jmp three

; The event routine: logs its registers, at most 16 calls.
routine:
  push ax
  push bx
  push di
  mov bx, [cs:count]
  cmp bx, 16
  jae .full
  inc word [cs:count]
  shl bx, 1
  mov di, bx
  shl bx, 3
  sub bx, di                  ; count * 14
  add bx, log
  pop di
  mov [cs:bx + 10], di
  pop di                      ; bx
  mov [cs:bx + 2], di
  pop ax
  mov [cs:bx], ax
  mov [cs:bx + 4], cx
  mov [cs:bx + 6], dx
  mov [cs:bx + 8], si
  mov [cs:bx + 12], ss
  retf
.full:
  pop di
  pop bx
  pop ax
  retf

hex:                          ; prints AX as four hex digits and a blank
  push ax
  push bx
  push cx
  push dx
  mov bx, ax
  mov cx, 4
.digit:
  rol bx, 4
  mov dl, bl
  and dl, 0Fh
  add dl, '0'
  cmp dl, '9'
  jbe .out
  add dl, 7
.out:
  mov ah, 2
  int 21h
  loop .digit
  mov dl, ' '
  mov ah, 2
  int 21h
  pop dx
  pop cx
  pop bx
  pop ax
  ret
newline:
  push ax
  push dx
  mov ah, 2
  mov dl, 13
  int 21h
  mov dl, 10
  int 21h
  pop dx
  pop ax
  ret

result: dw 0
count: dw 0
log: times 16 * 7 dw 0
