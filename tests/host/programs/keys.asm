; Writes two words straight into the colour text screen, waits for two keys and shows them,
; then exits with the first key's character as its exit code.
org 100h
  mov ax, 0B800h
  mov es, ax
  mov di, 0
  mov si, line1
  mov ah, 07h               ; light grey on black
  call put
  mov di, 160               ; row 1
  mov si, line2
  mov ah, 1Eh               ; yellow on blue
  call put
  mov ah, 00h
  int 16h                   ; first key
  mov [es:320], al          ; row 2, column 0
  mov byte [es:321], 07h
  mov bl, al
  mov ah, 10h
  int 16h                   ; second key, enhanced read
  mov [es:322], al
  mov byte [es:323], 07h
  mov [es:324], ah          ; its scan code as a character
  mov byte [es:325], 07h
  mov al, bl
  mov ah, 4Ch
  int 21h
put:
  lodsb
  or al, al
  jz .done
  stosw
  jmp put
.done:
  ret
line1 db 'Kesto host', 0
line2 db 'ok', 0
