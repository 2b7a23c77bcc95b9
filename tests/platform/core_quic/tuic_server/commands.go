package main

// The commands of TUIC v5, read from a stream or a datagram and written for replies.

import (
	"bufio"
	"encoding/binary"
	"errors"
	"fmt"
	"io"
	"net"
	"strconv"
)

const (
	version    = 0x05
	cmdAuth    = 0x00
	cmdConnect = 0x01
	cmdPacket  = 0x02
	cmdDissoc  = 0x03
	cmdHeart   = 0x04
	addrName   = 0x00
	addrV4     = 0x01
	addrV6     = 0x02
	addrNone   = 0xff
	packetHead = 10 // version, type, assoc, packet ID, total, fragment, size
)

type command struct {
	kind   byte
	uuid   [16]byte
	token  [32]byte
	target string // host:port, empty for none
	assoc  uint16
	pkt    packet
}

type packet struct {
	assoc, id       uint16
	total, fragment byte
	target          string
	data            []byte
}

// What no command starts with (as opposed to a stream or datagram cut short or lost).
type protocolError struct{ error }

func malformed(format string, args ...any) error { return protocolError{fmt.Errorf(format, args...)} }

var errVersion = protocolError{errors.New("not version 5")}

func readAddress(r *bufio.Reader) (string, error) {
	t, err := r.ReadByte()
	if err != nil {
		return "", err
	}
	var host string
	switch t {
	case addrNone:
		return "", nil
	case addrName:
		n, err := r.ReadByte()
		if err != nil {
			return "", err
		}
		if n == 0 {
			return "", malformed("empty host name")
		}
		b := make([]byte, n)
		if _, err := io.ReadFull(r, b); err != nil {
			return "", err
		}
		host = string(b)
	case addrV4, addrV6:
		size := 4
		if t == addrV6 {
			size = 16
		}
		b := make([]byte, size)
		if _, err := io.ReadFull(r, b); err != nil {
			return "", err
		}
		host = net.IP(b).String()
	default:
		return "", malformed("address type %d", t)
	}
	var port [2]byte
	if _, err := io.ReadFull(r, port[:]); err != nil {
		return "", err
	}
	return net.JoinHostPort(host, strconv.Itoa(int(binary.BigEndian.Uint16(port[:])))), nil
}

func readCommand(r *bufio.Reader) (command, error) {
	var c command
	var head [2]byte
	if _, err := io.ReadFull(r, head[:]); err != nil {
		return c, err
	}
	if head[0] != version {
		return c, errVersion
	}
	c.kind = head[1]
	switch c.kind {
	case cmdAuth:
		if _, err := io.ReadFull(r, c.uuid[:]); err != nil {
			return c, err
		}
		_, err := io.ReadFull(r, c.token[:])
		return c, err
	case cmdConnect:
		t, err := readAddress(r)
		if err == nil && t == "" {
			err = malformed("connect without an address")
		}
		c.target = t
		return c, err
	case cmdPacket:
		var f [8]byte
		if _, err := io.ReadFull(r, f[:]); err != nil {
			return c, err
		}
		p := &c.pkt
		p.assoc = binary.BigEndian.Uint16(f[0:2])
		p.id = binary.BigEndian.Uint16(f[2:4])
		p.total, p.fragment = f[4], f[5]
		if p.total == 0 || p.fragment >= p.total {
			return c, malformed("fragment %d of %d", p.fragment, p.total)
		}
		size := binary.BigEndian.Uint16(f[6:8])
		t, err := readAddress(r)
		if err != nil {
			return c, err
		}
		p.target = t
		p.data = make([]byte, size)
		_, err = io.ReadFull(r, p.data)
		c.assoc = p.assoc
		return c, err
	case cmdDissoc:
		var a [2]byte
		_, err := io.ReadFull(r, a[:])
		c.assoc = binary.BigEndian.Uint16(a[:])
		return c, err
	case cmdHeart:
		return c, nil
	}
	return c, malformed("command %d", c.kind)
}

func writeAddress(b []byte, from *net.UDPAddr) []byte {
	if from == nil {
		return append(b, addrNone)
	}
	if v4 := from.IP.To4(); v4 != nil {
		b = append(append(b, addrV4), v4...)
	} else {
		b = append(append(b, addrV6), from.IP.To16()...)
	}
	return binary.BigEndian.AppendUint16(b, uint16(from.Port))
}

// The Packet commands carrying one datagram from `from`, each at most `limit` bytes (0: one).
func encodePackets(assoc, id uint16, from *net.UDPAddr, data []byte, limit int) [][]byte {
	first := limit - packetHead - len(writeAddress(nil, from))
	later := limit - packetHead - 1
	total := 1
	if limit > 0 && len(data) > first {
		total = 1 + (len(data)-first+later-1)/later
	} else {
		first = len(data)
	}
	var out [][]byte
	at := 0
	for i := 0; i < total; i++ {
		n := later
		if i == 0 {
			n = first
		}
		if n > len(data)-at {
			n = len(data) - at
		}
		b := []byte{version, cmdPacket}
		b = binary.BigEndian.AppendUint16(b, assoc)
		b = binary.BigEndian.AppendUint16(b, id)
		b = append(b, byte(total), byte(i))
		b = binary.BigEndian.AppendUint16(b, uint16(n))
		if i == 0 {
			b = writeAddress(b, from)
		} else {
			b = writeAddress(b, nil)
		}
		out = append(out, append(b, data[at:at+n]...))
		at += n
	}
	return out
}

// Fragments held until their packet is whole, per association and packet ID.
type reassembly map[[2]uint16]*pending

type pending struct {
	parts  [][]byte
	have   int
	target string
}

func (r reassembly) add(p packet) (packet, bool) {
	if p.total == 1 {
		return p, true
	}
	key := [2]uint16{p.assoc, p.id}
	q := r[key]
	if q == nil || len(q.parts) != int(p.total) {
		q = &pending{parts: make([][]byte, p.total)}
		r[key] = q
	}
	if q.parts[p.fragment] != nil {
		return p, false
	}
	q.parts[p.fragment] = p.data
	q.have++
	if p.fragment == 0 {
		q.target = p.target
	}
	if q.have < len(q.parts) {
		return p, false
	}
	delete(r, key)
	whole := packet{assoc: p.assoc, id: p.id, total: 1, target: q.target}
	for _, part := range q.parts {
		whole.data = append(whole.data, part...)
	}
	return whole, true
}

func (r reassembly) forget(assoc uint16) {
	for k := range r {
		if k[0] == assoc {
			delete(r, k)
		}
	}
}
